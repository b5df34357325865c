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

}  // namespace mq::client
