// Configuration checks of the self-service resources, in-process, as the
// server runs them: the schema's declared checks first, then the type's own
// ValidateConfig where it has one. Which checks fire, on which attribute
// paths, and that all failing checks are reported together.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "provider/constructors.h"
#include "unit/provider/fixtures.h"

namespace mq::provider {
namespace {

using fixtures::Factory;
using fixtures::Int;
using fixtures::Str;

// Each row gives a label, a factory, the attributes to set and the messages expected, written as
// path, summary and detail joined by ": ". In the first row user_id 0 and resource_pack_id -1 fail
// while group_id 2 passes, so two lines are expected and none for group_id.
TEST(SelfServiceValidateConfig, Table) {
  // Stands for a value that is not settled yet when validation runs. Rows that use it expect no
  // message for that attribute: with both other ids unknown and resource_pack_id 9, the expected
  // list is empty.
  const auto unknown = tf::Value::Unknown();
  // Zero and negative ids both count as not positive, and pack_id 1 passes, so 1 is the lowest id
  // accepted. Action words are compared with their case, which is why "Suspend" is refused
  // although "suspend" is in the list. The refused text is shown quoted, with inner quotes and the
  // newline written as escapes, so the message stays on one line.
  const std::vector<fixtures::ValidateCase> cases = {
      {"hourly pack: two failing checks together",
       NewSelfServiceHourlyResourcePackResource,
       {{"user_id", Int(0)}, {"group_id", Int(2)}, {"resource_pack_id", Int(-1)}},
       {"user_id: Invalid User ID: user_id must be a positive integer.",
        "resource_pack_id: Invalid Resource Pack ID: resource_pack_id must be a positive integer."}},
      {"hourly pack: all three, in attribute order",
       NewSelfServiceHourlyResourcePackResource,
       {{"user_id", Int(-1)}, {"group_id", Int(0)}, {"resource_pack_id", Int(0)}},
       {"user_id: Invalid User ID: user_id must be a positive integer.",
        "group_id: Invalid Group ID: group_id must be a positive integer.",
        "resource_pack_id: Invalid Resource Pack ID: resource_pack_id must be a positive integer."}},
      {"hourly pack: unknown values unchecked",
       NewSelfServiceHourlyResourcePackResource,
       {{"user_id", unknown}, {"group_id", unknown}, {"resource_pack_id", Int(9)}},
       {}},

      {"resource group profile: zero profile",
       NewSelfServiceResourceGroupProfileResource,
       {{"user_id", Int(3)}, {"group_id", Int(4)}, {"profile_id", Int(0)}},
       {"profile_id: Invalid Profile ID: profile_id must be a positive integer."}},
      {"resource group profile: all three",
       NewSelfServiceResourceGroupProfileResource,
       {{"user_id", Int(0)}, {"group_id", Int(-4)}, {"profile_id", Int(0)}},
       {"user_id: Invalid User ID: user_id must be a positive integer.",
        "group_id: Invalid Group ID: group_id must be a positive integer.",
        "profile_id: Invalid Profile ID: profile_id must be a positive integer."}},
      // The hourly twin sends whatever it is given.
      {"hourly group profile: nothing checked",
       NewSelfServiceHourlyGroupProfileResource,
       {{"user_id", Int(0)}, {"group_id", Int(-4)}, {"profile_id", Int(0)}},
       {}},

      {"pack action: valid",
       NewSelfServicePackServersActionResource,
       {{"pack_id", Int(12)}, {"action", Str("unsuspend")}},
       {}},
      {"pack action: both checks together",
       NewSelfServicePackServersActionResource,
       {{"pack_id", Int(0)}, {"action", Str("Suspend")}},
       {"pack_id: Invalid Pack ID: pack_id must be a positive integer.",
        "action: Invalid Pack Servers Action: action must be one of: suspend, unsuspend, delete. Got: \"Suspend\""}},
      {"pack action: the configured text is quoted with escapes",
       NewSelfServicePackServersActionResource,
       {{"pack_id", Int(1)}, {"action", Str("stop \"now\"\n")}},
       {"action: Invalid Pack Servers Action: action must be one of: suspend, unsuspend, delete. Got: "
        "\"stop \\\"now\\\"\\n\""}},
      {"pack action: unknown action unchecked",
       NewSelfServicePackServersActionResource,
       {{"pack_id", Int(1)}, {"action", unknown}},
       {}},
  };
  // Nothing in this file filters the messages, unlike the server operation tests, which drop those
  // about missing required attributes. A new row should therefore set each required attribute of
  // its resource.
  fixtures::ExpectValidateCases(cases);
}

}  // namespace
}  // namespace mq::provider
