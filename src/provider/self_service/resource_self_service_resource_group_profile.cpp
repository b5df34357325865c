// marquellon_self_service_resource_group_profile: associates a resource group
// profile with a user for a resource group.
#include "client/self_service.h"
#include "provider/constructors.h"
#include "provider/self_service/self_service_group_profile.h"

namespace mq::provider {
namespace {

std::string Numbers(const GroupProfileIDs& ids) {
  return "(user=" + std::to_string(ids.user) + ", group=" + std::to_string(ids.group) +
         ", profile=" + std::to_string(ids.profile) + ")";
}

std::string CreateDetail(const GroupProfileIDs& ids, const std::string& error) {
  return "Could not create resource group profile association " + Numbers(ids) + ": " + error;
}

std::string DeleteDetail(const GroupProfileIDs& ids, const std::string& error) {
  return "Could not delete resource group profile association " + Numbers(ids) + ": " + error;
}

const GroupProfileKind kResourceGroupProfile = {
    .typeSuffix = "_self_service_resource_group_profile",
    .description =
        "Associates a resource group profile with a user in Marquellon self-service. Changing any "
        "attribute forces recreation of the association.",
    .idDescription = "The composite identifier for this resource group profile association.",
    .groupDescription = "The ID of the resource group.",
    .profileDescription = "The ID of the profile.",
    .create = &client::CreateResourceGroupProfile,
    .remove = &client::DeleteResourceGroupProfile,
    .idSeparator = '-',
    .createSummary = "Error Creating Resource Group Profile Association",
    .createDetail = CreateDetail,
    .deleteSummary = "Error Deleting Resource Group Profile Association",
    .deleteDetail = DeleteDetail,
    // A link already gone (a 404 from a panel that answers) is deleted: a
    // link removed in the panel must not fail every destroy.
    .deleteToleratesNotFound = true,
    .validatesIDs = true,
    .updateStoresPlan = true,
};

}  // namespace

std::unique_ptr<tf::Resource> NewSelfServiceResourceGroupProfileResource() {
  return std::make_unique<GroupProfileResource<kResourceGroupProfile>>();
}

}  // namespace mq::provider
