// The planning rules users know from providers written with the Go
// framework, applied to a proposed new state.
#pragma once

#include <vector>

#include "framework/diagnostics.h"
#include "framework/schema.h"
#include "framework/value.h"

namespace mq::tf {

struct PlannedChange {
  Value planned;
  std::vector<Path> requiresReplace;
};

// Plans a resource change from the prior state (null on create), the
// configuration and the CLI's proposed new state (null on destroy):
//  1. static defaults where the configuration is null;
//  2. when the plan differs from the prior state, computed attributes with a
//     null configuration and no default become unknown;
//  3. "use state for unknown" (not on create), then "requires replace" (not
//     on create or destroy);
//  4. destroy plans pass through untouched.
PlannedChange PlanChange(const Schema& schema, const Value& prior, const Value& config, const Value& proposed);

}  // namespace mq::tf
