/*
 * Maps operations on IP blocks, firewalls, whitelists, addresses and traffic blocks to requests
 * through Client. Each call builds its path with a helper, sends one client operation, and hands
 * the outcome to DecodeData when the caller wants data or to Done when only success matters. No
 * state is kept here, so calls are independent of one another.
 */
#include "client/networking.h"

namespace mq::client {
namespace {

std::string IPBlockPath(int64_t id) { return "/connectivity/ipblocks/" + std::to_string(id); }

// The interface name is free text and goes through PathSegment, while the numeric id can be joined
// as it is.
std::string FirewallPath(int64_t serverID, std::string_view interfaceName) {
  return ServerPath(serverID) + "/firewall/" + PathSegment(interfaceName);
}

// Shared by the add and remove calls, which differ only in method.
std::string WhitelistPath(int64_t serverID) { return ServerPath(serverID) + "/networkWhitelist"; }

std::string IPv4Path(int64_t serverID) { return ServerPath(serverID) + "/ipv4"; }

std::string TrafficBlocksPath(int64_t serverID) { return ServerPath(serverID) + "/traffic/blocks"; }

}  // namespace

Result<IPBlockData> GetIPBlock(const Client& c, const Context& ctx, int64_t id) {
  return DecodeData<IPBlockResponse>(c.Get(ctx, IPBlockPath(id)));
}

// The query is attached before GetAllPages gets the path, and the result is one list rather than a
// page.
Result<std::vector<IPBlockData>> ListIPBlocks(const Client& c, const Context& ctx, std::string_view query) {
  return DecodeData<IPBlockListResponse>(c.GetAllPages(ctx, WithQuery("/connectivity/ipblocks", query)));
}

// Posts below the block's own path: block 7 gives /connectivity/ipblocks/7/ipv4.
Status AddIPBlockRange(const Client& c, const Context& ctx, int64_t blockID, const IPBlockRangeRequest& range) {
  return Done(c.Post(ctx, IPBlockPath(blockID) + "/ipv4", range));
}

Result<FirewallData> GetServerFirewall(const Client& c, const Context& ctx, int64_t serverID,
                                       std::string_view interfaceName) {
  return DecodeData<FirewallResponse>(c.Get(ctx, FirewallPath(serverID, interfaceName)));
}

// The action is in the path, so no body is passed.
Status EnableServerFirewall(const Client& c, const Context& ctx, int64_t serverID, std::string_view interfaceName) {
  return Done(c.Post(ctx, FirewallPath(serverID, interfaceName) + "/enable"));
}

Status DisableServerFirewall(const Client& c, const Context& ctx, int64_t serverID, std::string_view interfaceName) {
  return Done(c.Post(ctx, FirewallPath(serverID, interfaceName) + "/disable"));
}

Status SetServerFirewallRules(const Client& c, const Context& ctx, int64_t serverID, std::string_view interfaceName,
                              const FirewallSetRulesRequest& rules) {
  return Done(c.Post(ctx, FirewallPath(serverID, interfaceName) + "/rules", rules));
}

Status AddServerNetworkWhitelist(const Client& c, const Context& ctx, int64_t serverID,
                                 const NetworkWhitelistRequest& entry) {
  return Done(c.Post(ctx, WhitelistPath(serverID), entry));
}

// The path names only the server's whitelist, so the body has to say which entry to remove.
Status RemoveServerNetworkWhitelist(const Client& c, const Context& ctx, int64_t serverID,
                                    const NetworkWhitelistRequest& entry) {
  return Done(c.DeleteWithBody(ctx, WhitelistPath(serverID), entry));
}

// An absent quantity is handed on as an empty optional; no default is filled in here.
Status AddServerIPv4(const Client& c, const Context& ctx, int64_t serverID,
                     const std::optional<ServerIPv4AddRequest>& quantity) {
  return Done(c.Post(ctx, IPv4Path(serverID), quantity));
}

// Takes no address or count: the request identifies nothing but the server.
Status RemoveServerIPv4(const Client& c, const Context& ctx, int64_t serverID) {
  return Done(c.Delete(ctx, IPv4Path(serverID)));
}

// Returns the block decoded from the answer to the POST, so no second request is needed to read
// it.
Result<TrafficBlockData> CreateServerTrafficBlock(const Client& c, const Context& ctx, int64_t serverID,
                                                  const TrafficBlockRequest& block) {
  return DecodeData<TrafficBlockResponse>(c.Post(ctx, TrafficBlocksPath(serverID), block));
}

Result<std::vector<TrafficBlockData>> ListServerTrafficBlocks(const Client& c, const Context& ctx, int64_t serverID,
                                                              std::string_view query) {
  return DecodeData<TrafficBlockListResponse>(c.GetAllPages(ctx, WithQuery(TrafficBlocksPath(serverID), query)));
}

// Needs both ids, as a block is addressed beneath its server: block 12 ends the path in
// /traffic/blocks/12.
Status DeleteServerTrafficBlock(const Client& c, const Context& ctx, int64_t serverID, int64_t blockID) {
  return Done(c.Delete(ctx, TrafficBlocksPath(serverID) + "/" + std::to_string(blockID)));
}

}  // namespace mq::client
