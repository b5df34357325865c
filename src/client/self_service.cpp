/*
 * Turns each self-service billing operation into one request and one typed result. A call builds
 * its path from the ids it is given, sends it through the client, and passes the answer on in one
 * of three ways: decoded out of its "data" envelope, reduced to success or failure, or handed back
 * as raw text. Nothing is kept between calls, and request errors reach the caller through the
 * returned Result or Status.
 */
#include "client/self_service.h"

namespace mq::client {
namespace {

// No trailing slash, so callers can append a sub-path: id 5 plus "/servers" gives
// "/selfService/resourcePack/5/servers".
std::string PackPath(int64_t id) { return "/selfService/resourcePack/" + std::to_string(id); }

// The ids go in the order user, group, profile, while GroupProfileRequest declares group, profile,
// user. All three are int64_t, so swapped arguments still compile and address another link.
std::string LinkPath(std::string_view base, int64_t user, int64_t group, int64_t profile) {
  return std::string(base) + "/" + std::to_string(user) + "/" + std::to_string(group) + "/" + std::to_string(profile);
}

// `kind` enters the path unescaped, so it must already be a valid path segment; the callers below
// pass fixed literals.
Result<std::string> GetFigures(const Client& c, const Context& ctx, std::string_view kind, int64_t user,
                               int64_t group) {
  return c.Get(ctx, "/selfService/" + std::string(kind) + "/byUser/" + std::to_string(user) + "/group/" +
                        std::to_string(group));
}

}  // namespace

Result<SelfServiceCreditData> CreateSelfServiceCredit(const Client& c, const Context& ctx,
                                                      const SelfServiceCreditRequest& credit) {
  // A DecodeError here comes after the panel answered with a success status, so the credit may
  // already exist and repeating the call could add another.
  return DecodeData<SelfServiceCreditResponse>(c.Post(ctx, "/selfService/credit", credit));
}

Status CancelSelfServiceCredit(const Client& c, const Context& ctx, int64_t id) {
  return Done(c.Delete(ctx, "/selfService/credit/" + std::to_string(id)));
}

Result<std::vector<CurrencyData>> ListSelfServiceCurrencies(const Client& c, const Context& ctx,
                                                            std::string_view query) {
  // The query must be in the path before paging starts: with "results=300" page 2 is asked for
  // with "&page=2", with an empty query with "?page=2". Several pages come back merged under one
  // "data" array, so a single decode covers them all.
  return DecodeData<CurrencyResponse>(c.GetAllPages(ctx, WithQuery("/selfService/currencies", query)));
}

Result<SelfServiceResourcePackData> GetSelfServiceResourcePack(const Client& c, const Context& ctx, int64_t id) {
  return DecodeData<SelfServiceResourcePackResponse>(c.Get(ctx, PackPath(id)));
}

Result<SelfServiceResourcePackData> CreateSelfServiceResourcePack(const Client& c, const Context& ctx,
                                                                  const SelfServiceResourcePackRequest& pack) {
  return DecodeData<SelfServiceResourcePackResponse>(c.Post(ctx, "/selfService/resourcePack", pack));
}

Status UpdateSelfServiceResourcePack(const Client& c, const Context& ctx, int64_t id,
                                     const SelfServiceResourcePackRequest& pack) {
  return Done(c.Put(ctx, PackPath(id), pack));
}

Status DeleteSelfServiceResourcePack(const Client& c, const Context& ctx, int64_t id) {
  return Done(c.Delete(ctx, PackPath(id)));
}

Status SuspendResourcePackServers(const Client& c, const Context& ctx, int64_t pack) {
  return Done(c.Post(ctx, PackPath(pack) + "/servers/suspend"));
}

Status UnsuspendResourcePackServers(const Client& c, const Context& ctx, int64_t pack) {
  return Done(c.Post(ctx, PackPath(pack) + "/servers/unsuspend"));
}

Status DeleteResourcePackServers(const Client& c, const Context& ctx, int64_t pack) {
  // Only the "/servers" suffix separates this from deleting the pack itself.
  return Done(c.Delete(ctx, PackPath(pack) + "/servers"));
}

Status SetSelfServiceHourlyResourcePack(const Client& c, const Context& ctx, int64_t user, int64_t group,
                                        int64_t pack) {
  // All three ids travel in the path, and the PUT is given no body.
  return Done(c.Put(ctx, "/selfService/hourlyResourcePack/byUser/" + std::to_string(user) + "/group/" +
                             std::to_string(group) + "/resourcePack/" + std::to_string(pack)));
}

Status CreateHourlyGroupProfile(const Client& c, const Context& ctx, const GroupProfileRequest& link) {
  return Done(c.Post(ctx, "/selfService/hourlyGroupProfile", link));
}

Status DeleteHourlyGroupProfile(const Client& c, const Context& ctx, int64_t user, int64_t group, int64_t profile) {
  return Done(c.Delete(ctx, LinkPath("/selfService/hourlyGroupProfile", user, group, profile)));
}

Status CreateResourceGroupProfile(const Client& c, const Context& ctx, const GroupProfileRequest& link) {
  return Done(c.Post(ctx, "/selfService/resourceGroupProfile", link));
}

Status DeleteResourceGroupProfile(const Client& c, const Context& ctx, int64_t user, int64_t group, int64_t profile) {
  return Done(c.Delete(ctx, LinkPath("/selfService/resourceGroupProfile", user, group, profile)));
}

Result<std::string> GetSelfServiceUsage(const Client& c, const Context& ctx, int64_t user, int64_t group) {
  return GetFigures(c, ctx, "usage", user, group);
}

Result<std::string> GetSelfServiceReport(const Client& c, const Context& ctx, int64_t user, int64_t group) {
  return GetFigures(c, ctx, "report", user, group);
}

Result<std::string> GetSelfServiceHourlyStats(const Client& c, const Context& ctx, int64_t user, int64_t group) {
  return GetFigures(c, ctx, "hourlyStats", user, group);
}

}  // namespace mq::client
