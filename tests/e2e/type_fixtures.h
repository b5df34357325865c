// What the tests that walk every type of the provider need to know of one
// type, registered beside that type's own tests: a new type joins them with
// one registration in its file, and each of those tests names any type the
// provider offers that has none.
//
//   const TypeFixtures::Importable kImportableSnapshot = {
//       "marquellon_server_snapshot", "  server_id = 1\n", {{"id", false}}, NumericID};
//   const Registered kSnapshot(kImportableSnapshot);
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/fake_panel/json_value.h"

namespace mq::e2e {

// How a failed call ends when the panel answers 200 with a body the call
// cannot use.
enum class OnJunk {
  Ignored,      // the answer is not read: the junk kinds do not apply
  Parse,        // the call's parse diagnostic (FaultRow::parseSummary)
  EmptySecret,  // token and password answers: success, empty values stored
};

enum class Phase { Create, Read, Update, Delete };

struct TypeFixtures {
  // An importable type: a body that creates an object, the identity
  // attributes as shipped (name, whether a string) and its import ID.
  struct Importable {
    std::string type;
    std::string body;
    std::vector<std::pair<std::string, bool>> identity;
    std::string (*importID)(const fake::Json& state);
  };

  // A resource of the fault matrix, named `<type>.f`: its configuration
  // (%NAME% and %PORT% stand for the values a second configuration changes
  // to `update`) and each API call it makes.
  struct FaultType {
    std::string address;
    std::string block;
    std::string update;
  };
  // One API call. The path is a fault pattern; {server} stands for the id
  // of the server the first configuration created.
  struct FaultRow {
    Phase phase;
    const char* address;
    const char* method;
    const char* path;
    const char* summary;
    OnJunk junk = OnJunk::Ignored;
    const char* parseSummary = "";
    // The call comes after the object was created: state keeps the object.
    bool keepsObject = false;
  };
  struct FaultEntry {
    FaultType type;
    std::vector<FaultRow> rows;
  };

  std::vector<Importable> importables;
  std::vector<FaultEntry> faults;
  // Resource types left out of the fault matrix, with the reason.
  std::map<std::string, std::string> faultExempt;

  static TypeFixtures& Get();

  // The registered types among `types` missing from `have`, as one line
  // per type for a failure message; empty when all are there.
  static std::string Missing(const std::set<std::string>& types, const std::set<std::string>& have,
                             const std::string& what);
};

// Registers at start-up, before any test runs.
struct Registered {
  explicit Registered(const TypeFixtures::Importable& t) { TypeFixtures::Get().importables.push_back(t); }
  explicit Registered(const TypeFixtures::FaultEntry& f) { TypeFixtures::Get().faults.push_back(f); }
  // Leaves a resource type out of the fault matrix.
  Registered(const std::string& exemptType, const std::string& reason) {
    TypeFixtures::Get().faultExempt.emplace(exemptType, reason);
  }
};

// The type names the provider offers of one kind ("resource_schemas",
// "resource_identity_schemas", ...), from the CLI's view of its schema;
// empty where the CLI has no such kind.
std::set<std::string> ProviderTypes(const std::string& key);

}  // namespace mq::e2e
