/*
 * Edits a copy of the proposed state in steps, each reading what the one before left. Defaults go
 * in first, since they can make or remove the difference from the prior state that decides whether
 * computed values turn unknown. Prior values may then replace those unknowns, and only the result
 * decides what forces replacement.
 */
#include "framework/planning.h"

namespace mq::tf {
namespace {

// Marks computed attributes without configuration and without default as
// unknown, descending into nested attributes of known lists.
void MarkComputedNullsUnknown(const std::vector<Attr>& attrs, const Value& config, Value& planned) {
  if (planned.kind() != Value::Kind::Mapping) return;
  for (const auto& a : attrs) {
    const Value& cfg = config.at(a.name);
    Value& pv = planned.members()[a.name];
    // Elements are paired by index, so lists of different lengths are not descended into.
    if (a.kind == AttrKind::NestedList && pv.kind() == Value::Kind::Collection &&
        cfg.kind() == Value::Kind::Collection && cfg.elements().size() == pv.elements().size()) {
      for (size_t i = 0; i < pv.elements().size(); ++i) {
        MarkComputedNullsUnknown(a.nested, cfg.elements()[i], pv.elements()[i]);
      }
    }
    if (!a.computed || !cfg.isNull() || a.defaultValue) continue;
    pv = Value::Unknown();
  }
}

}  // namespace

PlannedChange PlanChange(const Schema& schema, const Value& prior, const Value& config, const Value& proposed) {
  PlannedChange out;
  out.planned = proposed;
  if (proposed.isNull()) return out;  // destroy
  const bool create = prior.isNull();
  Value& planned = out.planned;

  for (const auto& a : schema.attributes()) {
    if (a.defaultValue && config.at(a.name).isNull()) planned.set(a.name, *a.defaultValue);
  }

  if (create || planned != prior) MarkComputedNullsUnknown(schema.attributes(), config, planned);

  if (create) return out;
  for (const auto& a : schema.attributes()) {
    const Value& before = prior.at(a.name);
    // An unknown that comes from the configuration itself is kept, as its final value may differ
    // from the prior one.
    if (a.useStateForUnknown && planned.at(a.name).isUnknown() && !config.at(a.name).isUnknown() &&
        !before.isNull()) {
      planned.set(a.name, before);
    }
    if (a.requiresReplace && planned.at(a.name) != before) out.requiresReplace.push_back(Path::Root(a.name));
  }
  return out;
}

}  // namespace mq::tf
