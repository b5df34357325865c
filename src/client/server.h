// The servers family of the panel's API: /servers and what the panel does to one server: create, modify, build,
// power, passwords, VNC, backups, traffic figures. Its records (structs bound to their JSON keys once; "Optional"
// fields are std::optional, sent only when set; kOmitEmpty fields are left out when zero, empty or false) and one
// typed call per operation, which sends the request and returns the decoded record.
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

struct ServerCPU {
  int64_t Cores = 0;
};
MQ_JSON_RECORD(ServerCPU, MQ_JSON_FIELD("cores", Cores))

struct ServerSettingsResources {
  int64_t Memory = 0;
  int64_t Storage = 0;
  int64_t Traffic = 0;
  int64_t CPUCores = 0;
};
MQ_JSON_RECORD(ServerSettingsResources, MQ_JSON_FIELD("memory", Memory), MQ_JSON_FIELD("storage", Storage),
               MQ_JSON_FIELD("traffic", Traffic), MQ_JSON_FIELD("cpuCores", CPUCores))

struct ServerSettings {
  std::optional<ServerSettingsResources> Resources;
};
MQ_JSON_RECORD(ServerSettings, MQ_JSON_FIELD("resources", Resources))

// Traffic comes in several shapes and no operation reads it: kept as text.
struct ServerData {
  int64_t ID = 0;
  std::string UUID;
  std::string Name;
  std::string Hostname;
  int64_t OwnerID = 0;
  int64_t HypervisorID = 0;
  int64_t PackageID = 0;
  bool Suspended = false;
  std::optional<ServerCPU> CPU;
  std::optional<ServerSettings> Settings;
  std::optional<std::string> Traffic;
};
MQ_JSON_RECORD(ServerData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("uuid", UUID), MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("hostname", Hostname), MQ_JSON_FIELD("ownerId", OwnerID),
               MQ_JSON_FIELD("hypervisorId", HypervisorID), MQ_JSON_FIELD("packageId", PackageID),
               MQ_JSON_FIELD("suspended", Suspended), MQ_JSON_FIELD("cpu", CPU), MQ_JSON_FIELD("settings", Settings),
               MQ_JSON_FIELD("traffic", Traffic, ::mq::json::kRaw))

struct ServerCreateRequest {
  int64_t PackageID = 0;
  int64_t UserID = 0;
  int64_t HypervisorID = 0;
  std::optional<int64_t> Ipv4;
  std::optional<int64_t> Storage;
  std::optional<int64_t> Memory;
  std::optional<int64_t> CPUCores;
  std::optional<int64_t> Traffic;
  std::optional<int64_t> NetworkSpeedInbound;
  std::optional<int64_t> NetworkSpeedOutbound;
  std::optional<int64_t> StorageProfile;
  std::optional<int64_t> NetworkProfile;
  std::optional<bool> DryRun;
  std::optional<int64_t> AdditionalStorage1;
  std::optional<int64_t> AdditionalStorage1Profile;
  std::optional<int64_t> AdditionalStorage2;
  std::optional<int64_t> AdditionalStorage2Profile;
};
MQ_JSON_RECORD(ServerCreateRequest, MQ_JSON_FIELD("packageId", PackageID), MQ_JSON_FIELD("userId", UserID),
               MQ_JSON_FIELD("hypervisorId", HypervisorID), MQ_JSON_FIELD("ipv4", Ipv4),
               MQ_JSON_FIELD("storage", Storage), MQ_JSON_FIELD("memory", Memory),
               MQ_JSON_FIELD("cpuCores", CPUCores), MQ_JSON_FIELD("traffic", Traffic),
               MQ_JSON_FIELD("networkSpeedInbound", NetworkSpeedInbound),
               MQ_JSON_FIELD("networkSpeedOutbound", NetworkSpeedOutbound),
               MQ_JSON_FIELD("storageProfile", StorageProfile), MQ_JSON_FIELD("networkProfile", NetworkProfile),
               MQ_JSON_FIELD("dryRun", DryRun), MQ_JSON_FIELD("additionalStorage1", AdditionalStorage1),
               MQ_JSON_FIELD("additionalStorage1Profile", AdditionalStorage1Profile),
               MQ_JSON_FIELD("additionalStorage2", AdditionalStorage2),
               MQ_JSON_FIELD("additionalStorage2Profile", AdditionalStorage2Profile))

struct ServerModifyNameRequest {
  std::string Name;
};
MQ_JSON_RECORD(ServerModifyNameRequest, MQ_JSON_FIELD("name", Name))

struct ServerModifyCPURequest {
  int64_t CPUCores = 0;
};
MQ_JSON_RECORD(ServerModifyCPURequest, MQ_JSON_FIELD("cpuCores", CPUCores))

struct ServerModifyMemoryRequest {
  int64_t Memory = 0;
};
MQ_JSON_RECORD(ServerModifyMemoryRequest, MQ_JSON_FIELD("memory", Memory))

struct ServerModifyTrafficRequest {
  int64_t Traffic = 0;
};
MQ_JSON_RECORD(ServerModifyTrafficRequest, MQ_JSON_FIELD("traffic", Traffic))

struct ServerModifyCPUThrottleRequest {
  int64_t Percentage = 0;
};
MQ_JSON_RECORD(ServerModifyCPUThrottleRequest, MQ_JSON_FIELD("percentage", Percentage))

struct ServerCustomXMLRequest {
  std::string XML;
};
MQ_JSON_RECORD(ServerCustomXMLRequest, MQ_JSON_FIELD("xml", XML))

struct ServerBuildRequest {
  std::string Name;
  std::string Hostname;
  int64_t OperatingSystemID = 0;
  bool VNC = false;
  bool Ipv6 = false;
  std::vector<int64_t> SSHKeys;
  bool Email = false;
};
MQ_JSON_RECORD(ServerBuildRequest, MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("hostname", Hostname, ::mq::json::kOmitEmpty),
               MQ_JSON_FIELD("operatingSystemId", OperatingSystemID), MQ_JSON_FIELD("vnc", VNC),
               MQ_JSON_FIELD("ipv6", Ipv6), MQ_JSON_FIELD("sshKeys", SSHKeys, ::mq::json::kOmitEmpty),
               MQ_JSON_FIELD("email", Email))

struct VNCData {
  std::string URL;
};
MQ_JSON_RECORD(VNCData, MQ_JSON_FIELD("url", URL))

struct BackupData {
  int64_t ID = 0;
  std::string Type;
  std::string CreatedAt;
};
MQ_JSON_RECORD(BackupData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("type", Type), MQ_JSON_FIELD("created", CreatedAt))

struct TrafficData {
  int64_t Used = 0;
  int64_t Limit = 0;
};
MQ_JSON_RECORD(TrafficData, MQ_JSON_FIELD("used", Used), MQ_JSON_FIELD("limit", Limit))

struct ServerPasswordResetRequest {
  std::string User;
};
MQ_JSON_RECORD(ServerPasswordResetRequest, MQ_JSON_FIELD("user", User))

struct PasswordResetData {
  std::string Password;
};
MQ_JSON_RECORD(PasswordResetData, MQ_JSON_FIELD("password", Password))

struct ServerResponse {
  ServerData Data;
};
MQ_JSON_RECORD(ServerResponse, MQ_JSON_FIELD("data", Data))

struct ServerListResponse {
  std::vector<ServerData> Data;
};
MQ_JSON_RECORD(ServerListResponse, MQ_JSON_FIELD("data", Data))

struct TrafficResponse {
  TrafficData Data;
};
MQ_JSON_RECORD(TrafficResponse, MQ_JSON_FIELD("data", Data))

struct VNCResponse {
  VNCData Data;
};
MQ_JSON_RECORD(VNCResponse, MQ_JSON_FIELD("data", Data))

struct BackupResponse {
  std::vector<BackupData> Data;
};
MQ_JSON_RECORD(BackupResponse, MQ_JSON_FIELD("data", Data))

struct PasswordResetResponse {
  PasswordResetData Data;
};
MQ_JSON_RECORD(PasswordResetResponse, MQ_JSON_FIELD("data", Data))

// ---------------------------------------------------------------- calls
//
// List calls fetch every page; `query` is the text after the "?" (the page
// size), sent as it is.

// GET /servers/{id}.
Result<ServerData> GetServer(const Client& c, const Context& ctx, int64_t id);
// GET /servers/{id}, only whether the server is there: the answer is not read.
Status CheckServer(const Client& c, const Context& ctx, int64_t id);
// POST /servers.
Result<ServerData> CreateServer(const Client& c, const Context& ctx, const ServerCreateRequest& server);
// DELETE /servers/{id}?delay=0: removed at once, not after the panel's grace period.
Status DeleteServer(const Client& c, const Context& ctx, int64_t id);
// GET /servers?{query}.
Result<std::vector<ServerData>> ListServers(const Client& c, const Context& ctx, std::string_view query);
// GET /servers/user/{userID}?{query}.
Result<std::vector<ServerData>> ListServersByUser(const Client& c, const Context& ctx, int64_t userID,
                                                  std::string_view query);

// PUT /servers/{id}/modify/name.
Status RenameServer(const Client& c, const Context& ctx, int64_t id, const ServerModifyNameRequest& name);
// PUT /servers/{id}/modify/cpuCores.
Status ModifyServerCPUCores(const Client& c, const Context& ctx, int64_t id, const ServerModifyCPURequest& cpu);
// PUT /servers/{id}/modify/memory.
Status ModifyServerMemory(const Client& c, const Context& ctx, int64_t id, const ServerModifyMemoryRequest& memory);
// PUT /servers/{id}/modify/traffic.
Status ModifyServerTraffic(const Client& c, const Context& ctx, int64_t id,
                           const ServerModifyTrafficRequest& traffic);
// PUT /servers/{id}/modify/cpuThrottle.
Status ModifyServerCPUThrottle(const Client& c, const Context& ctx, int64_t id,
                               const ServerModifyCPUThrottleRequest& throttle);
// POST /servers/{id}/vnc: switches VNC on when off and off when on.
Status ToggleServerVNC(const Client& c, const Context& ctx, int64_t id);
// POST /servers/{id}/suspend.
Status SuspendServer(const Client& c, const Context& ctx, int64_t id);
// POST /servers/{id}/unsuspend.
Status UnsuspendServer(const Client& c, const Context& ctx, int64_t id);
// PUT /servers/{id}/backups/plan/{planID}; plan 0 removes the backup plan.
Status SetServerBackupPlan(const Client& c, const Context& ctx, int64_t id, int64_t planID);
// POST /servers/{id}/customXML.
Status SetServerCustomXML(const Client& c, const Context& ctx, int64_t id, const ServerCustomXMLRequest& xml);
// PUT /servers/{id}/owner/{userID}.
Status ChangeServerOwner(const Client& c, const Context& ctx, int64_t id, int64_t userID);
// PUT /servers/{id}/package/{packageID}.
Status ChangeServerPackage(const Client& c, const Context& ctx, int64_t id, int64_t packageID);

// POST /servers/{id}/build: the build starts; it is not awaited.
Status BuildServer(const Client& c, const Context& ctx, int64_t id, const ServerBuildRequest& build);
// POST /servers/{id}/power/{action}, the action escaped as one path segment.
Status PowerServer(const Client& c, const Context& ctx, int64_t id, std::string_view action);
// POST /servers/{id}/resetPassword. The reset has happened once the request
// succeeds, whatever the answer holds: an empty answer, or one that is not
// the password record, gives nothing rather than an error.
Result<std::optional<PasswordResetData>> ResetServerPassword(const Client& c, const Context& ctx, int64_t id,
                                                             const ServerPasswordResetRequest& reset);

// GET /servers/{id}/vnc.
Result<VNCData> GetServerVNC(const Client& c, const Context& ctx, int64_t id);
// GET /servers/{id}/traffic.
Result<TrafficData> GetServerTraffic(const Client& c, const Context& ctx, int64_t id);
// GET /servers/{id}/templates?{query}: the templates the server can be built with.
Result<std::vector<TemplateData>> ListServerTemplates(const Client& c, const Context& ctx, int64_t id,
                                                      std::string_view query);
// GET /backups/server/{id}?{query}: backups live under /backups, not under the server's path.
Result<std::vector<BackupData>> ListServerBackups(const Client& c, const Context& ctx, int64_t id,
                                                  std::string_view query);

}  // namespace mq::client
