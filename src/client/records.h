// The JSON records of the panel's API: plain structs bound to their keys
// once, decoded with json::Decode<T> and encoded with json::Encode (requests
// go through Client::Post and friends, which encode them).
//
// Field tables list keys in the order they are sent. "Optional" fields are
// std::optional: sent only when set, even when set to zero. Fields marked
// kOmitEmpty are left out when zero, empty or false.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/json.h"

namespace mq::client {

// One page of a collection; Data keeps the exact text of the member.
struct paginatedResponse {
  int32_t CurrentPage = 0;
  int32_t LastPage = 0;
  json::RawElements Data;  // the items as sent
};
MQ_JSON_RECORD(paginatedResponse, MQ_JSON_FIELD("current_page", CurrentPage),
               MQ_JSON_FIELD("last_page", LastPage),
               MQ_JSON_FIELD("data", Data))

// The body of a failed response, as far as the client reads it.
struct errorBody {
  std::map<std::string, std::vector<std::string>> Errors;
};
MQ_JSON_RECORD(errorBody, MQ_JSON_FIELD("errors", Errors))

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
MQ_JSON_RECORD(ServerSettingsResources, MQ_JSON_FIELD("memory", Memory),
               MQ_JSON_FIELD("storage", Storage),
               MQ_JSON_FIELD("traffic", Traffic),
               MQ_JSON_FIELD("cpuCores", CPUCores))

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
MQ_JSON_RECORD(ServerData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("uuid", UUID),
               MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("hostname", Hostname),
               MQ_JSON_FIELD("ownerId", OwnerID),
               MQ_JSON_FIELD("hypervisorId", HypervisorID),
               MQ_JSON_FIELD("packageId", PackageID),
               MQ_JSON_FIELD("suspended", Suspended),
               MQ_JSON_FIELD("cpu", CPU),
               MQ_JSON_FIELD("settings", Settings),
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
MQ_JSON_RECORD(ServerCreateRequest, MQ_JSON_FIELD("packageId", PackageID),
               MQ_JSON_FIELD("userId", UserID),
               MQ_JSON_FIELD("hypervisorId", HypervisorID),
               MQ_JSON_FIELD("ipv4", Ipv4),
               MQ_JSON_FIELD("storage", Storage),
               MQ_JSON_FIELD("memory", Memory),
               MQ_JSON_FIELD("cpuCores", CPUCores),
               MQ_JSON_FIELD("traffic", Traffic),
               MQ_JSON_FIELD("networkSpeedInbound", NetworkSpeedInbound),
               MQ_JSON_FIELD("networkSpeedOutbound", NetworkSpeedOutbound),
               MQ_JSON_FIELD("storageProfile", StorageProfile),
               MQ_JSON_FIELD("networkProfile", NetworkProfile),
               MQ_JSON_FIELD("dryRun", DryRun),
               MQ_JSON_FIELD("additionalStorage1", AdditionalStorage1),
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
               MQ_JSON_FIELD("operatingSystemId", OperatingSystemID),
               MQ_JSON_FIELD("vnc", VNC),
               MQ_JSON_FIELD("ipv6", Ipv6),
               MQ_JSON_FIELD("sshKeys", SSHKeys, ::mq::json::kOmitEmpty),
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
MQ_JSON_RECORD(BackupData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("type", Type),
               MQ_JSON_FIELD("created", CreatedAt))

struct TemplateData {
  int64_t ID = 0;
  std::string Name;
};
MQ_JSON_RECORD(TemplateData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("name", Name))

struct TrafficData {
  int64_t Used = 0;
  int64_t Limit = 0;
};
MQ_JSON_RECORD(TrafficData, MQ_JSON_FIELD("used", Used),
               MQ_JSON_FIELD("limit", Limit))

struct TrafficBlockRequest {
  std::string Type;
};
MQ_JSON_RECORD(TrafficBlockRequest, MQ_JSON_FIELD("type", Type))

struct TrafficBlockData {
  int64_t ID = 0;
  std::string Type;
};
MQ_JSON_RECORD(TrafficBlockData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("type", Type))

struct ServerIPv4AddRequest {
  int64_t Quantity = 0;
};
MQ_JSON_RECORD(ServerIPv4AddRequest, MQ_JSON_FIELD("quantity", Quantity, ::mq::json::kOmitEmpty))

struct NetworkWhitelistRequest {
  std::string IP;
};
MQ_JSON_RECORD(NetworkWhitelistRequest, MQ_JSON_FIELD("ip", IP))

struct FirewallRule {
  std::string Action;
  std::string Direction;
  std::string Protocol;
  std::string Port;
  std::string IP;
};
MQ_JSON_RECORD(FirewallRule, MQ_JSON_FIELD("action", Action),
               MQ_JSON_FIELD("direction", Direction),
               MQ_JSON_FIELD("protocol", Protocol),
               MQ_JSON_FIELD("port", Port),
               MQ_JSON_FIELD("ip", IP))

struct FirewallData {
  bool Enabled = false;
  std::vector<FirewallRule> Rules;
};
MQ_JSON_RECORD(FirewallData, MQ_JSON_FIELD("enabled", Enabled),
               MQ_JSON_FIELD("rules", Rules))

// Rules absent is sent as null: the panel reads that as "no list given".
struct FirewallSetRulesRequest {
  std::optional<std::vector<FirewallRule>> Rules;
};
MQ_JSON_RECORD(FirewallSetRulesRequest, MQ_JSON_FIELD("rules", Rules, ::mq::json::kNullWhenAbsent))

struct PasswordResetData {
  std::string Password;
};
MQ_JSON_RECORD(PasswordResetData, MQ_JSON_FIELD("password", Password))

struct UserData {
  int64_t ID = 0;
  std::string Name;
  std::string Email;
  std::string ExtRelationID;
  bool Enabled = false;
  std::string CreatedAt;
  std::string UpdatedAt;
};
MQ_JSON_RECORD(UserData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("email", Email),
               MQ_JSON_FIELD("extRelationId", ExtRelationID),
               MQ_JSON_FIELD("enabled", Enabled),
               MQ_JSON_FIELD("created", CreatedAt),
               MQ_JSON_FIELD("updated", UpdatedAt))

struct UserCreateRequest {
  std::string Name;
  std::string Email;
  std::string ExtRelationID;
};
MQ_JSON_RECORD(UserCreateRequest, MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("email", Email),
               MQ_JSON_FIELD("extRelationId", ExtRelationID))

struct UserModifyRequest {
  std::string Name;
  std::string Email;
};
MQ_JSON_RECORD(UserModifyRequest, MQ_JSON_FIELD("name", Name, ::mq::json::kOmitEmpty),
               MQ_JSON_FIELD("email", Email, ::mq::json::kOmitEmpty))

struct SSHKeyData {
  int64_t ID = 0;
  std::string Name;
  std::string Type;
  std::string PublicKey;
  bool Enabled = false;
  int64_t UserID = 0;
  std::string CreatedAt;
  std::string UpdatedAt;
};
MQ_JSON_RECORD(SSHKeyData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("type", Type),
               MQ_JSON_FIELD("publicKey", PublicKey),
               MQ_JSON_FIELD("enabled", Enabled),
               MQ_JSON_FIELD("userId", UserID),
               MQ_JSON_FIELD("created", CreatedAt),
               MQ_JSON_FIELD("updated", UpdatedAt))

struct SSHKeyCreateRequest {
  int64_t UserID = 0;
  std::string Name;
  std::string PublicKey;
};
MQ_JSON_RECORD(SSHKeyCreateRequest, MQ_JSON_FIELD("userId", UserID),
               MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("publicKey", PublicKey))

struct AuthTokenData {
  std::string Token;
  std::string URL;
};
MQ_JSON_RECORD(AuthTokenData, MQ_JSON_FIELD("token", Token),
               MQ_JSON_FIELD("url", URL))

struct HypervisorData {
  int64_t ID = 0;
  std::string Name;
  std::string Type;
  std::string Hostname;
  bool Enabled = false;
};
MQ_JSON_RECORD(HypervisorData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("type", Type),
               MQ_JSON_FIELD("hostname", Hostname),
               MQ_JSON_FIELD("enabled", Enabled))

struct HypervisorGroupData {
  int64_t ID = 0;
  std::string Name;
  bool Enabled = false;
};
MQ_JSON_RECORD(HypervisorGroupData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("enabled", Enabled))

struct ResourceMetric {
  int64_t Max = 0;
  int64_t Allocated = 0;
  int64_t Free = 0;
};
MQ_JSON_RECORD(ResourceMetric, MQ_JSON_FIELD("max", Max),
               MQ_JSON_FIELD("allocated", Allocated),
               MQ_JSON_FIELD("free", Free))

struct HypervisorGroupResourceDetail {
  ResourceMetric Memory;
  ResourceMetric CPUCores;
  ResourceMetric LocalStorage;
};
MQ_JSON_RECORD(HypervisorGroupResourceDetail, MQ_JSON_FIELD("memory", Memory),
               MQ_JSON_FIELD("cpuCores", CPUCores),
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
MQ_JSON_RECORD(PackageData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("enabled", Enabled),
               MQ_JSON_FIELD("cpuCores", CPUCores),
               MQ_JSON_FIELD("memory", Memory),
               MQ_JSON_FIELD("primaryStorage", Storage),
               MQ_JSON_FIELD("traffic", Traffic),
               MQ_JSON_FIELD("primaryNetworkSpeedIn", NetworkSpeedInbound),
               MQ_JSON_FIELD("primaryNetworkSpeedOut", NetworkSpeedOutbound),
               MQ_JSON_FIELD("ipv4", Ipv4),
               MQ_JSON_FIELD("primaryStorageProfile", StorageProfile),
               MQ_JSON_FIELD("primaryNetworkProfile", NetworkProfile))

struct IPBlockIPv4 {
  std::string Gateway;
  std::string Netmask;
};
MQ_JSON_RECORD(IPBlockIPv4, MQ_JSON_FIELD("gateway", Gateway),
               MQ_JSON_FIELD("netmask", Netmask))

struct IPBlockData {
  int64_t ID = 0;
  std::string Name;
  int64_t Type = 0;
  IPBlockIPv4 IPv4;
  bool Enabled = false;
};
MQ_JSON_RECORD(IPBlockData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("type", Type),
               MQ_JSON_FIELD("ipv4", IPv4),
               MQ_JSON_FIELD("enabled", Enabled))

struct IPBlockRangeRequest {
  std::string StartIP;
  std::string EndIP;
  std::string Gateway;
  std::string Netmask;
};
MQ_JSON_RECORD(IPBlockRangeRequest, MQ_JSON_FIELD("startIp", StartIP),
               MQ_JSON_FIELD("endIp", EndIP),
               MQ_JSON_FIELD("gateway", Gateway),
               MQ_JSON_FIELD("netmask", Netmask))

struct DNSServiceData {
  int64_t ID = 0;
  std::string Name;
  std::string Type;
};
MQ_JSON_RECORD(DNSServiceData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("type", Type))

struct ISOData {
  int64_t ID = 0;
  std::string Name;
};
MQ_JSON_RECORD(ISOData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("name", Name))

struct QueueData {
  int64_t ID = 0;
  std::string Status;
  std::string Action;
  std::string CreatedAt;
};
MQ_JSON_RECORD(QueueData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("status", Status),
               MQ_JSON_FIELD("action", Action),
               MQ_JSON_FIELD("created", CreatedAt))

struct SelfServiceCreditRequest {
  double Amount = 0;
  std::string CurrencyCode;
  int64_t UserID = 0;
};
MQ_JSON_RECORD(SelfServiceCreditRequest, MQ_JSON_FIELD("amount", Amount),
               MQ_JSON_FIELD("currencyCode", CurrencyCode),
               MQ_JSON_FIELD("userId", UserID))

struct SelfServiceCreditData {
  int64_t ID = 0;
  double Amount = 0;
};
MQ_JSON_RECORD(SelfServiceCreditData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("amount", Amount))

struct SelfServiceResourcePackRequest {
  std::string Name;
  int64_t UserID = 0;
  int64_t PackID = 0;
};
MQ_JSON_RECORD(SelfServiceResourcePackRequest, MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("userId", UserID),
               MQ_JSON_FIELD("packId", PackID))

struct SelfServiceResourcePackData {
  int64_t ID = 0;
  std::string Name;
  int64_t UserID = 0;
  int64_t PackID = 0;
};
MQ_JSON_RECORD(SelfServiceResourcePackData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("userId", UserID),
               MQ_JSON_FIELD("packId", PackID))

struct CurrencyData {
  int64_t ID = 0;
  std::string Code;
  std::string Name;
};
MQ_JSON_RECORD(CurrencyData, MQ_JSON_FIELD("id", ID),
               MQ_JSON_FIELD("code", Code),
               MQ_JSON_FIELD("name", Name))

// Envelopes: the panel wraps every object or list in {"data": ...}.
struct ServerResponse {
  ServerData Data;
};
MQ_JSON_RECORD(ServerResponse, MQ_JSON_FIELD("data", Data))
struct ServerListResponse {
  std::vector<ServerData> Data;
};
MQ_JSON_RECORD(ServerListResponse, MQ_JSON_FIELD("data", Data))
struct SSHKeyResponse {
  SSHKeyData Data;
};
MQ_JSON_RECORD(SSHKeyResponse, MQ_JSON_FIELD("data", Data))
struct SSHKeyListResponse {
  std::vector<SSHKeyData> Data;
};
MQ_JSON_RECORD(SSHKeyListResponse, MQ_JSON_FIELD("data", Data))
struct UserResponse {
  UserData Data;
};
MQ_JSON_RECORD(UserResponse, MQ_JSON_FIELD("data", Data))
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
struct IPBlockResponse {
  IPBlockData Data;
};
MQ_JSON_RECORD(IPBlockResponse, MQ_JSON_FIELD("data", Data))
struct IPBlockListResponse {
  std::vector<IPBlockData> Data;
};
MQ_JSON_RECORD(IPBlockListResponse, MQ_JSON_FIELD("data", Data))
struct FirewallResponse {
  FirewallData Data;
};
MQ_JSON_RECORD(FirewallResponse, MQ_JSON_FIELD("data", Data))
struct TrafficBlockResponse {
  TrafficBlockData Data;
};
MQ_JSON_RECORD(TrafficBlockResponse, MQ_JSON_FIELD("data", Data))
struct TrafficBlockListResponse {
  std::vector<TrafficBlockData> Data;
};
MQ_JSON_RECORD(TrafficBlockListResponse, MQ_JSON_FIELD("data", Data))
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
struct TemplateResponse {
  std::vector<TemplateData> Data;
};
MQ_JSON_RECORD(TemplateResponse, MQ_JSON_FIELD("data", Data))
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
struct SelfServiceCreditResponse {
  SelfServiceCreditData Data;
};
MQ_JSON_RECORD(SelfServiceCreditResponse, MQ_JSON_FIELD("data", Data))
struct SelfServiceResourcePackResponse {
  SelfServiceResourcePackData Data;
};
MQ_JSON_RECORD(SelfServiceResourcePackResponse, MQ_JSON_FIELD("data", Data))
struct CurrencyResponse {
  std::vector<CurrencyData> Data;
};
MQ_JSON_RECORD(CurrencyResponse, MQ_JSON_FIELD("data", Data))
struct AuthTokenResponse {
  AuthTokenData Data;
};
MQ_JSON_RECORD(AuthTokenResponse, MQ_JSON_FIELD("data", Data))
struct PasswordResetResponse {
  PasswordResetData Data;
};
MQ_JSON_RECORD(PasswordResetResponse, MQ_JSON_FIELD("data", Data))

}  // namespace mq::client
