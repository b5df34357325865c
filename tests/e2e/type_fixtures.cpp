/*
 * Holds the registry that static registrations fill before the tests run, and compares it with the
 * type names the provider's own schema lists.
 */
#include "e2e/type_fixtures.h"

#include <mutex>

#include "e2e/harness.h"

namespace mq::e2e {

TypeFixtures& TypeFixtures::Get() {
  // Built on first use, so registrations in other source files can reach it whatever order their
  // static objects are initialised in.
  static TypeFixtures all;
  return all;
}

std::string TypeFixtures::Missing(const std::set<std::string>& types, const std::set<std::string>& have,
                                  const std::string& what) {
  std::string out;
  for (const auto& t : types) {
    if (!have.count(t)) out += t + " has no " + what + "\n";
  }
  return out;
}

std::set<std::string> ProviderTypes(const std::string& key) {
  // One CLI run per test process: the schema does not change while it runs.
  static std::once_flag once;
  static std::optional<fake::Json> schema;
  std::call_once(once, [] { schema = ProviderSchema(); });
  std::set<std::string> out;
  if (!schema) return out;
  if (const fake::Json* types = schema->find(key)) {
    for (const auto& m : types->members()) out.insert(m.key);
  }
  return out;
}

}  // namespace mq::e2e
