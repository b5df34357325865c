// The catalogue family of the panel's API: the read-only catalogue: hypervisors and their groups, packages,
// templates, ISOs, DNS services and queue items.
// Its records (structs bound to their JSON keys once; "Optional" fields are
// std::optional, sent only when set; kOmitEmpty fields are left out when
// zero, empty or false) and one typed call per operation, which sends the
// request and returns the decoded record.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "client/records.h"
#include "client/templates.h"

namespace mq::client {

struct HypervisorData {
  int64_t ID = 0;
  std::string Name;
  std::string Type;
  std::string Hostname;
  bool Enabled = false;
};
MQ_JSON_RECORD(HypervisorData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("name", Name), MQ_JSON_FIELD("type", Type),
               MQ_JSON_FIELD("hostname", Hostname), MQ_JSON_FIELD("enabled", Enabled))

struct HypervisorGroupData {
  int64_t ID = 0;
  std::string Name;
  bool Enabled = false;
};
MQ_JSON_RECORD(HypervisorGroupData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("enabled", Enabled))

struct ResourceMetric {
  int64_t Max = 0;
  int64_t Allocated = 0;
  int64_t Free = 0;
};
MQ_JSON_RECORD(ResourceMetric, MQ_JSON_FIELD("max", Max), MQ_JSON_FIELD("allocated", Allocated),
               MQ_JSON_FIELD("free", Free))

struct HypervisorGroupResourceDetail {
  ResourceMetric Memory;
  ResourceMetric CPUCores;
  ResourceMetric LocalStorage;
};
MQ_JSON_RECORD(HypervisorGroupResourceDetail, MQ_JSON_FIELD("memory", Memory), MQ_JSON_FIELD("cpuCores", CPUCores),
               MQ_JSON_FIELD("localStorage", LocalStorage))

struct HypervisorGroupResourceEntry {
  HypervisorData Hypervisor;
  HypervisorGroupResourceDetail Resources;
};
MQ_JSON_RECORD(HypervisorGroupResourceEntry, MQ_JSON_FIELD("hypervisor", Hypervisor),
               MQ_JSON_FIELD("resources", Resources))

// Several package keys carry a "primary" prefix that the field names drop.
struct PackageData {
  int64_t ID = 0;
  std::string Name;
  bool Enabled = false;
  int64_t CPUCores = 0;
  int64_t Memory = 0;
  int64_t Storage = 0;
  int64_t Traffic = 0;
  int64_t NetworkSpeedInbound = 0;
  int64_t NetworkSpeedOutbound = 0;
  int64_t Ipv4 = 0;
  int64_t StorageProfile = 0;
  int64_t NetworkProfile = 0;
};
MQ_JSON_RECORD(PackageData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("name", Name), MQ_JSON_FIELD("enabled", Enabled),
               MQ_JSON_FIELD("cpuCores", CPUCores), MQ_JSON_FIELD("memory", Memory),
               MQ_JSON_FIELD("primaryStorage", Storage), MQ_JSON_FIELD("traffic", Traffic),
               MQ_JSON_FIELD("primaryNetworkSpeedIn", NetworkSpeedInbound),
               MQ_JSON_FIELD("primaryNetworkSpeedOut", NetworkSpeedOutbound), MQ_JSON_FIELD("ipv4", Ipv4),
               MQ_JSON_FIELD("primaryStorageProfile", StorageProfile),
               MQ_JSON_FIELD("primaryNetworkProfile", NetworkProfile))

struct DNSServiceData {
  int64_t ID = 0;
  std::string Name;
  std::string Type;
};
MQ_JSON_RECORD(DNSServiceData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("name", Name), MQ_JSON_FIELD("type", Type))

struct ISOData {
  int64_t ID = 0;
  std::string Name;
};
MQ_JSON_RECORD(ISOData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("name", Name))

struct QueueData {
  int64_t ID = 0;
  std::string Status;
  std::string Action;
  std::string CreatedAt;
};
MQ_JSON_RECORD(QueueData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("status", Status), MQ_JSON_FIELD("action", Action),
               MQ_JSON_FIELD("created", CreatedAt))

struct HypervisorResponse {
  HypervisorData Data;
};
MQ_JSON_RECORD(HypervisorResponse, MQ_JSON_FIELD("data", Data))

struct HypervisorListResponse {
  std::vector<HypervisorData> Data;
};
MQ_JSON_RECORD(HypervisorListResponse, MQ_JSON_FIELD("data", Data))

struct HypervisorGroupResponse {
  HypervisorGroupData Data;
};
MQ_JSON_RECORD(HypervisorGroupResponse, MQ_JSON_FIELD("data", Data))

struct HypervisorGroupListResponse {
  std::vector<HypervisorGroupData> Data;
};
MQ_JSON_RECORD(HypervisorGroupListResponse, MQ_JSON_FIELD("data", Data))

struct HypervisorGroupResourcesResponse {
  std::vector<HypervisorGroupResourceEntry> Data;
};
MQ_JSON_RECORD(HypervisorGroupResourcesResponse, MQ_JSON_FIELD("data", Data))

struct PackageResponse {
  PackageData Data;
};
MQ_JSON_RECORD(PackageResponse, MQ_JSON_FIELD("data", Data))

struct PackageListResponse {
  std::vector<PackageData> Data;
};
MQ_JSON_RECORD(PackageListResponse, MQ_JSON_FIELD("data", Data))

struct DNSServiceResponse {
  DNSServiceData Data;
};
MQ_JSON_RECORD(DNSServiceResponse, MQ_JSON_FIELD("data", Data))

struct ISOResponse {
  ISOData Data;
};
MQ_JSON_RECORD(ISOResponse, MQ_JSON_FIELD("data", Data))

struct QueueResponse {
  QueueData Data;
};
MQ_JSON_RECORD(QueueResponse, MQ_JSON_FIELD("data", Data))

// ---------------------------------------------------------------- calls
// The list calls fetch every page; `query` is the query string without its
// "?" (e.g. "results=300").

// GET /compute/hypervisors/{id}.
Result<HypervisorData> GetHypervisor(const Client& c, const Context& ctx, int64_t id);
// GET /compute/hypervisors?{query}, every page.
Result<std::vector<HypervisorData>> ListHypervisors(const Client& c, const Context& ctx, std::string_view query);
// GET /compute/hypervisors/groups/{id}.
Result<HypervisorGroupData> GetHypervisorGroup(const Client& c, const Context& ctx, int64_t id);
// GET /compute/hypervisors/groups?{query}, every page.
Result<std::vector<HypervisorGroupData>> ListHypervisorGroups(const Client& c, const Context& ctx,
                                                              std::string_view query);
// GET /compute/hypervisors/groups/{id}/resources?{query}, every page.
Result<std::vector<HypervisorGroupResourceEntry>> ListHypervisorGroupResources(const Client& c, const Context& ctx,
                                                                               int64_t groupID,
                                                                               std::string_view query);
// GET /packages/{id}.
Result<PackageData> GetPackage(const Client& c, const Context& ctx, int64_t id);
// GET /packages?{query}, every page.
Result<std::vector<PackageData>> ListPackages(const Client& c, const Context& ctx, std::string_view query);
// GET /media/templates/fromServerPackageSpec/{packageID}?{query}, every page.
Result<std::vector<TemplateData>> ListPackageTemplates(const Client& c, const Context& ctx, int64_t packageID,
                                                       std::string_view query);
// GET /media/iso/{id}.
Result<ISOData> GetISO(const Client& c, const Context& ctx, int64_t id);
// GET /dns/services/{id}.
Result<DNSServiceData> GetDNSService(const Client& c, const Context& ctx, int64_t id);
// GET /queue/{id}.
Result<QueueData> GetQueueItem(const Client& c, const Context& ctx, int64_t id);

}  // namespace mq::client
