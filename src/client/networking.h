// The networking family of the panel's API: a server's firewalls, network whitelist, IPv4 addresses and
// traffic blocks, and the IP blocks of the panel.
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

namespace mq::client {

struct TrafficBlockRequest {
  std::string Type;
};
MQ_JSON_RECORD(TrafficBlockRequest, MQ_JSON_FIELD("type", Type))

struct TrafficBlockData {
  int64_t ID = 0;
  std::string Type;
};
MQ_JSON_RECORD(TrafficBlockData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("type", Type))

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
MQ_JSON_RECORD(FirewallRule, MQ_JSON_FIELD("action", Action), MQ_JSON_FIELD("direction", Direction),
               MQ_JSON_FIELD("protocol", Protocol), MQ_JSON_FIELD("port", Port), MQ_JSON_FIELD("ip", IP))

struct FirewallData {
  bool Enabled = false;
  std::vector<FirewallRule> Rules;
};
MQ_JSON_RECORD(FirewallData, MQ_JSON_FIELD("enabled", Enabled), MQ_JSON_FIELD("rules", Rules))

// Rules absent is sent as null: the panel reads that as "no list given".
struct FirewallSetRulesRequest {
  std::optional<std::vector<FirewallRule>> Rules;
};
MQ_JSON_RECORD(FirewallSetRulesRequest, MQ_JSON_FIELD("rules", Rules, ::mq::json::kNullWhenAbsent))

struct IPBlockIPv4 {
  std::string Gateway;
  std::string Netmask;
};
MQ_JSON_RECORD(IPBlockIPv4, MQ_JSON_FIELD("gateway", Gateway), MQ_JSON_FIELD("netmask", Netmask))

struct IPBlockData {
  int64_t ID = 0;
  std::string Name;
  int64_t Type = 0;
  IPBlockIPv4 IPv4;
  bool Enabled = false;
};
MQ_JSON_RECORD(IPBlockData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("name", Name), MQ_JSON_FIELD("type", Type),
               MQ_JSON_FIELD("ipv4", IPv4), MQ_JSON_FIELD("enabled", Enabled))

struct IPBlockRangeRequest {
  std::string StartIP;
  std::string EndIP;
  std::string Gateway;
  std::string Netmask;
};
MQ_JSON_RECORD(IPBlockRangeRequest, MQ_JSON_FIELD("startIp", StartIP), MQ_JSON_FIELD("endIp", EndIP),
               MQ_JSON_FIELD("gateway", Gateway), MQ_JSON_FIELD("netmask", Netmask))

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

// ---------------------------------------------------------------- calls

// Text identifiers (a firewall's interface name) are escaped into one path
// segment here; list calls fetch every page, and their `query` (for example
// "results=300") goes after the path's "?" when it is not empty.

// GET /connectivity/ipblocks/{id}.
Result<IPBlockData> GetIPBlock(const Client& c, const Context& ctx, int64_t id);
// GET /connectivity/ipblocks?{query}, every page.
Result<std::vector<IPBlockData>> ListIPBlocks(const Client& c, const Context& ctx, std::string_view query);
// POST /connectivity/ipblocks/{id}/ipv4; the answer is not read.
Status AddIPBlockRange(const Client& c, const Context& ctx, int64_t blockID, const IPBlockRangeRequest& range);

// GET /servers/{id}/firewall/{interface}.
Result<FirewallData> GetServerFirewall(const Client& c, const Context& ctx, int64_t serverID,
                                       std::string_view interfaceName);
// POST /servers/{id}/firewall/{interface}/enable.
Status EnableServerFirewall(const Client& c, const Context& ctx, int64_t serverID, std::string_view interfaceName);
// POST /servers/{id}/firewall/{interface}/disable.
Status DisableServerFirewall(const Client& c, const Context& ctx, int64_t serverID, std::string_view interfaceName);
// POST /servers/{id}/firewall/{interface}/rules; the answer is not read.
Status SetServerFirewallRules(const Client& c, const Context& ctx, int64_t serverID, std::string_view interfaceName,
                              const FirewallSetRulesRequest& rules);

// POST /servers/{id}/networkWhitelist; the answer is not read.
Status AddServerNetworkWhitelist(const Client& c, const Context& ctx, int64_t serverID,
                                 const NetworkWhitelistRequest& entry);
// DELETE /servers/{id}/networkWhitelist with the entry as the body.
Status RemoveServerNetworkWhitelist(const Client& c, const Context& ctx, int64_t serverID,
                                    const NetworkWhitelistRequest& entry);

// POST /servers/{id}/ipv4, without a body when `quantity` is empty; the
// answer is not read.
Status AddServerIPv4(const Client& c, const Context& ctx, int64_t serverID,
                     const std::optional<ServerIPv4AddRequest>& quantity);
// DELETE /servers/{id}/ipv4.
Status RemoveServerIPv4(const Client& c, const Context& ctx, int64_t serverID);

// POST /servers/{id}/traffic/blocks.
Result<TrafficBlockData> CreateServerTrafficBlock(const Client& c, const Context& ctx, int64_t serverID,
                                                  const TrafficBlockRequest& block);
// GET /servers/{id}/traffic/blocks[?{query}], every page.
Result<std::vector<TrafficBlockData>> ListServerTrafficBlocks(const Client& c, const Context& ctx, int64_t serverID,
                                                              std::string_view query);
// DELETE /servers/{id}/traffic/blocks/{blockId}.
Status DeleteServerTrafficBlock(const Client& c, const Context& ctx, int64_t serverID, int64_t blockID);

}  // namespace mq::client
