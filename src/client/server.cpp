/*
 * Each operation sends one request through the caller's Client, or one paged fetch for the lists,
 * and keeps no state between calls. Calls that return a record hand the raw answer to DecodeData,
 * naming the response record whose Data member the caller gets back. Calls that return a Status
 * hand it to Done instead, so their answers never reach the caller. ResetServerPassword is the
 * exception: it takes the answer apart itself, because a poor answer there must not look like a
 * failed request.
 */
#include "client/server.h"

namespace mq::client {
Result<ServerData> GetServer(const Client& c, const Context& ctx, int64_t id) {
  return DecodeData<ServerResponse>(c.Get(ctx, ServerPath(id)));
}

// Sends the same request as GetServer but skips the decoding, so a server whose record would not
// decode still counts as present.
Status CheckServer(const Client& c, const Context& ctx, int64_t id) { return Done(c.Get(ctx, ServerPath(id))); }

Result<ServerData> CreateServer(const Client& c, const Context& ctx, const ServerCreateRequest& server) {
  return DecodeData<ServerResponse>(c.Post(ctx, "/servers", server));
}

Status DeleteServer(const Client& c, const Context& ctx, int64_t id) {
  // The query travels in the suffix argument, so id 7 gives /servers/7?delay=0.
  return Done(c.Delete(ctx, ServerPath(id, "?delay=0")));
}

Result<std::vector<ServerData>> ListServers(const Client& c, const Context& ctx, std::string_view query) {
  // DecodeData runs once on what GetAllPages returns, so the pages have to arrive already joined
  // under a single "data" array.
  return DecodeData<ServerListResponse>(c.GetAllPages(ctx, WithQuery("/servers", query)));
}

Result<std::vector<ServerData>> ListServersByUser(const Client& c, const Context& ctx, int64_t userID,
                                                  std::string_view query) {
  return DecodeData<ServerListResponse>(
      c.GetAllPages(ctx, WithQuery("/servers/user/" + std::to_string(userID), query)));
}

Status RenameServer(const Client& c, const Context& ctx, int64_t id, const ServerModifyNameRequest& name) {
  return Done(c.Put(ctx, ServerPath(id, "/modify/name"), name));
}

Status ModifyServerCPUCores(const Client& c, const Context& ctx, int64_t id, const ServerModifyCPURequest& cpu) {
  // The record's field has no omit flag, so a default-constructed request sends cpuCores as 0
  // rather than leaving it out.
  return Done(c.Put(ctx, ServerPath(id, "/modify/cpuCores"), cpu));
}

Status ModifyServerMemory(const Client& c, const Context& ctx, int64_t id, const ServerModifyMemoryRequest& memory) {
  return Done(c.Put(ctx, ServerPath(id, "/modify/memory"), memory));
}

Status ModifyServerTraffic(const Client& c, const Context& ctx, int64_t id,
                           const ServerModifyTrafficRequest& traffic) {
  return Done(c.Put(ctx, ServerPath(id, "/modify/traffic"), traffic));
}

Status ModifyServerCPUThrottle(const Client& c, const Context& ctx, int64_t id,
                               const ServerModifyCPUThrottleRequest& throttle) {
  return Done(c.Put(ctx, ServerPath(id, "/modify/cpuThrottle"), throttle));
}

Status ToggleServerVNC(const Client& c, const Context& ctx, int64_t id) {
  // A second call undoes the first, so a caller that wants a given state must know the current one
  // before calling, and must not blindly repeat the call after a lost answer.
  return Done(c.Post(ctx, ServerPath(id, "/vnc")));
}

Status SuspendServer(const Client& c, const Context& ctx, int64_t id) {
  return Done(c.Post(ctx, ServerPath(id, "/suspend")));
}

Status UnsuspendServer(const Client& c, const Context& ctx, int64_t id) {
  return Done(c.Post(ctx, ServerPath(id, "/unsuspend")));
}

Status SetServerBackupPlan(const Client& c, const Context& ctx, int64_t id, int64_t planID) {
  // The plan travels in the path and there is no body; planID 0 is sent as .../backups/plan/0 like
  // any other number.
  return Done(c.Put(ctx, ServerPath(id, "/backups/plan/" + std::to_string(planID))));
}

Status SetServerCustomXML(const Client& c, const Context& ctx, int64_t id, const ServerCustomXMLRequest& xml) {
  return Done(c.Post(ctx, ServerPath(id, "/customXML"), xml));
}

Status ChangeServerOwner(const Client& c, const Context& ctx, int64_t id, int64_t userID) {
  return Done(c.Put(ctx, ServerPath(id, "/owner/" + std::to_string(userID))));
}

Status ChangeServerPackage(const Client& c, const Context& ctx, int64_t id, int64_t packageID) {
  return Done(c.Put(ctx, ServerPath(id, "/package/" + std::to_string(packageID))));
}

Status BuildServer(const Client& c, const Context& ctx, int64_t id, const ServerBuildRequest& build) {
  return Done(c.Post(ctx, ServerPath(id, "/build"), build));
}

Status PowerServer(const Client& c, const Context& ctx, int64_t id, std::string_view action) {
  // The action is free text, unlike the integer ids in the other paths, so it is escaped: a "/" or
  // "?" in it would otherwise change which path is requested.
  return Done(c.Post(ctx, ServerPath(id, "/power/" + PathSegment(action))));
}

Result<std::optional<PasswordResetData>> ResetServerPassword(const Client& c, const Context& ctx, int64_t id,
                                                             const ServerPasswordResetRequest& reset) {
  auto body = c.Post(ctx, ServerPath(id, "/resetPassword"), reset);
  // This is the only error the method returns. Past this point the password has been changed, and
  // an error could lead the caller to reset it again.
  if (!body) return body.error();
  std::optional<PasswordResetData> password;
  if (!body->empty()) {
    // A failed decode is dropped on purpose and leaves password unset, the same result as an empty
    // body.
    if (auto decoded = json::Decode<PasswordResetResponse>(*body)) password = std::move(decoded->Data);
  }
  return password;
}

Result<VNCData> GetServerVNC(const Client& c, const Context& ctx, int64_t id) {
  return DecodeData<VNCResponse>(c.Get(ctx, ServerPath(id, "/vnc")));
}

Result<TrafficData> GetServerTraffic(const Client& c, const Context& ctx, int64_t id) {
  return DecodeData<TrafficResponse>(c.Get(ctx, ServerPath(id, "/traffic")));
}

Result<std::vector<TemplateData>> ListServerTemplates(const Client& c, const Context& ctx, int64_t id,
                                                      std::string_view query) {
  return DecodeData<TemplateResponse>(c.GetAllPages(ctx, WithQuery(ServerPath(id, "/templates"), query)));
}

Result<std::vector<BackupData>> ListServerBackups(const Client& c, const Context& ctx, int64_t id,
                                                  std::string_view query) {
  // Only the base path differs from the other per-server lists, so it is built by hand instead of
  // with ServerPath.
  return DecodeData<BackupResponse>(c.GetAllPages(ctx, WithQuery("/backups/server/" + std::to_string(id), query)));
}

}  // namespace mq::client
