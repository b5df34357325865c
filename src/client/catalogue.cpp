/*
 * Read-only lookups of hypervisors, their groups, packages, templates, ISOs, DNS services and
 * queue items. A lookup by ID sends one Get, while a list call adds the caller's query to its path
 * and lets GetAllPages merge the pages. Both kinds end in DecodeData, which hands back what the
 * envelope holds under "data" or an error, so callers never see the envelope.
 */
#include "client/catalogue.h"

namespace mq::client {
namespace {

std::string HypervisorPath(int64_t id) { return "/compute/hypervisors/" + std::to_string(id); }
// Groups sit below the hypervisor path: ID 3 is "/compute/hypervisors/groups/3" here but
// "/compute/hypervisors/3" in HypervisorPath, so the two kinds of ID must not be mixed up.
std::string HypervisorGroupPath(int64_t id) { return "/compute/hypervisors/groups/" + std::to_string(id); }

}  // namespace

Result<HypervisorData> GetHypervisor(const Client& c, const Context& ctx, int64_t id) {
  return DecodeData<HypervisorResponse>(c.Get(ctx, HypervisorPath(id)));
}

Result<std::vector<HypervisorData>> ListHypervisors(const Client& c, const Context& ctx, std::string_view query) {
  return DecodeData<HypervisorListResponse>(c.GetAllPages(ctx, WithQuery("/compute/hypervisors", query)));
}

Result<HypervisorGroupData> GetHypervisorGroup(const Client& c, const Context& ctx, int64_t id) {
  return DecodeData<HypervisorGroupResponse>(c.Get(ctx, HypervisorGroupPath(id)));
}

Result<std::vector<HypervisorGroupData>> ListHypervisorGroups(const Client& c, const Context& ctx,
                                                              std::string_view query) {
  return DecodeData<HypervisorGroupListResponse>(c.GetAllPages(ctx, WithQuery("/compute/hypervisors/groups", query)));
}

Result<std::vector<HypervisorGroupResourceEntry>> ListHypervisorGroupResources(const Client& c, const Context& ctx,
                                                                               int64_t groupID,
                                                                               std::string_view query) {
  // The suffix goes on before the query, since anything appended after the query would no longer
  // be part of the path.
  return DecodeData<HypervisorGroupResourcesResponse>(
      c.GetAllPages(ctx, WithQuery(HypervisorGroupPath(groupID) + "/resources", query)));
}

Result<PackageData> GetPackage(const Client& c, const Context& ctx, int64_t id) {
  return DecodeData<PackageResponse>(c.Get(ctx, "/packages/" + std::to_string(id)));
}

Result<std::vector<PackageData>> ListPackages(const Client& c, const Context& ctx, std::string_view query) {
  return DecodeData<PackageListResponse>(c.GetAllPages(ctx, WithQuery("/packages", query)));
}

Result<std::vector<TemplateData>> ListPackageTemplates(const Client& c, const Context& ctx, int64_t packageID,
                                                       std::string_view query) {
  // TemplateResponse is a list envelope despite its singular name: its data is the vector returned
  // here. The ID in the path is a package's, not a template's.
  return DecodeData<TemplateResponse>(
      c.GetAllPages(ctx, WithQuery("/media/templates/fromServerPackageSpec/" + std::to_string(packageID), query)));
}

Result<ISOData> GetISO(const Client& c, const Context& ctx, int64_t id) {
  return DecodeData<ISOResponse>(c.Get(ctx, "/media/iso/" + std::to_string(id)));
}

Result<DNSServiceData> GetDNSService(const Client& c, const Context& ctx, int64_t id) {
  return DecodeData<DNSServiceResponse>(c.Get(ctx, "/dns/services/" + std::to_string(id)));
}

// Reads the item once and does not wait for it to finish; a caller that needs a later state has to
// call again.
Result<QueueData> GetQueueItem(const Client& c, const Context& ctx, int64_t id) {
  return DecodeData<QueueResponse>(c.Get(ctx, "/queue/" + std::to_string(id)));
}

}  // namespace mq::client
