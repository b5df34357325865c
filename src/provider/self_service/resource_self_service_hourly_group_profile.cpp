// marquellon_self_service_hourly_group_profile: assigns an hourly profile to
// a user for a hypervisor group.
#include "client/self_service.h"
#include "provider/constructors.h"
#include "provider/self_service/self_service_group_profile.h"

namespace mq::provider {
namespace {

// Only the user is named here. For user 7 and the error "timeout" the text is "Could not create
// hourly group profile for user 7: timeout".
std::string CreateDetail(const GroupProfileIDs& ids, const std::string& error) {
  return "Could not create hourly group profile for user " + std::to_string(ids.user) + ": " + error;
}

// All three numbers are named, since together they address the link being removed.
std::string DeleteDetail(const GroupProfileIDs& ids, const std::string& error) {
  return "Could not delete hourly group profile for user " + std::to_string(ids.user) + ", group " +
         std::to_string(ids.group) + ", profile " + std::to_string(ids.profile) + ": " + error;
}

// This object is a template argument by reference, so it needs static storage, and its address
// makes the resource type distinct. The '/' turns user 7, group 3, profile 12 into the identifier
// 7/3/12, and imports are split on the same character; changing it would no longer match
// identifiers already stored. With validatesIDs off, the schema puts no positive check on the
// three numbers.
const GroupProfileKind kHourlyGroupProfile = {
    .typeSuffix = "_self_service_hourly_group_profile",
    .description = "Manages a self-service hourly group profile assignment in Marquellon.",
    .idDescription = "The composite identifier of the hourly group profile (userId/groupId/profileId).",
    .groupDescription = "The ID of the hypervisor group.",
    .profileDescription = "The ID of the hourly profile.",
    .create = &client::CreateHourlyGroupProfile,
    .remove = &client::DeleteHourlyGroupProfile,
    .idSeparator = '/',
    .createSummary = "Error Creating Hourly Group Profile",
    .createDetail = CreateDetail,
    .deleteSummary = "Error Deleting Hourly Group Profile",
    .deleteDetail = DeleteDetail,
    .deleteToleratesNotFound = true,
    .validatesIDs = false,
    .updateStoresPlan = false,
};

}  // namespace

std::unique_ptr<tf::Resource> NewSelfServiceHourlyGroupProfileResource() {
  // The kind is fixed at compile time, so the constructor takes no arguments.
  return std::make_unique<GroupProfileResource<kHourlyGroupProfile>>();
}

}  // namespace mq::provider
