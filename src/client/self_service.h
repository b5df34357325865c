// The self service family of the panel's API: self-service billing: credit, resource packs, currencies.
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

struct SelfServiceCreditRequest {
  double Amount = 0;
  std::string CurrencyCode;
  int64_t UserID = 0;
};
MQ_JSON_RECORD(SelfServiceCreditRequest, MQ_JSON_FIELD("amount", Amount), MQ_JSON_FIELD("currencyCode", CurrencyCode),
               MQ_JSON_FIELD("userId", UserID))

struct SelfServiceCreditData {
  int64_t ID = 0;
  double Amount = 0;
};
MQ_JSON_RECORD(SelfServiceCreditData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("amount", Amount))

struct SelfServiceResourcePackRequest {
  std::string Name;
  int64_t UserID = 0;
  int64_t PackID = 0;
};
MQ_JSON_RECORD(SelfServiceResourcePackRequest, MQ_JSON_FIELD("name", Name), MQ_JSON_FIELD("userId", UserID),
               MQ_JSON_FIELD("packId", PackID))

struct SelfServiceResourcePackData {
  int64_t ID = 0;
  std::string Name;
  int64_t UserID = 0;
  int64_t PackID = 0;
};
MQ_JSON_RECORD(SelfServiceResourcePackData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("userId", UserID), MQ_JSON_FIELD("packId", PackID))

struct CurrencyData {
  int64_t ID = 0;
  std::string Code;
  std::string Name;
};
MQ_JSON_RECORD(CurrencyData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("code", Code), MQ_JSON_FIELD("name", Name))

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

// The link of a user, a group and a profile (hourly and resource group
// profiles). The members go out in sorted key order, as the panel's other
// clients send them.
struct GroupProfileRequest {
  int64_t GroupID = 0;
  int64_t ProfileID = 0;
  int64_t UserID = 0;
};
MQ_JSON_RECORD(GroupProfileRequest, MQ_JSON_FIELD("groupId", GroupID), MQ_JSON_FIELD("profileId", ProfileID),
               MQ_JSON_FIELD("userId", UserID))

// ---------------------------------------------------------------- calls

// POST /selfService/credit.
Result<SelfServiceCreditData> CreateSelfServiceCredit(const Client& c, const Context& ctx,
                                                      const SelfServiceCreditRequest& credit);
// DELETE /selfService/credit/{id}: cancels the entry.
Status CancelSelfServiceCredit(const Client& c, const Context& ctx, int64_t id);

// GET /selfService/currencies?{query}, every page.
Result<std::vector<CurrencyData>> ListSelfServiceCurrencies(const Client& c, const Context& ctx,
                                                            std::string_view query);

// GET /selfService/resourcePack/{id}.
Result<SelfServiceResourcePackData> GetSelfServiceResourcePack(const Client& c, const Context& ctx, int64_t id);
// POST /selfService/resourcePack.
Result<SelfServiceResourcePackData> CreateSelfServiceResourcePack(const Client& c, const Context& ctx,
                                                                  const SelfServiceResourcePackRequest& pack);
// PUT /selfService/resourcePack/{id}; the answer is not read.
Status UpdateSelfServiceResourcePack(const Client& c, const Context& ctx, int64_t id,
                                     const SelfServiceResourcePackRequest& pack);
// DELETE /selfService/resourcePack/{id}.
Status DeleteSelfServiceResourcePack(const Client& c, const Context& ctx, int64_t id);

// POST /selfService/resourcePack/{id}/servers/suspend.
Status SuspendResourcePackServers(const Client& c, const Context& ctx, int64_t pack);
// POST /selfService/resourcePack/{id}/servers/unsuspend.
Status UnsuspendResourcePackServers(const Client& c, const Context& ctx, int64_t pack);
// DELETE /selfService/resourcePack/{id}/servers.
Status DeleteResourcePackServers(const Client& c, const Context& ctx, int64_t pack);

// PUT /selfService/hourlyResourcePack/byUser/{user}/group/{group}/resourcePack/{pack}.
Status SetSelfServiceHourlyResourcePack(const Client& c, const Context& ctx, int64_t user, int64_t group,
                                        int64_t pack);

// POST /selfService/hourlyGroupProfile.
Status CreateHourlyGroupProfile(const Client& c, const Context& ctx, const GroupProfileRequest& link);
// DELETE /selfService/hourlyGroupProfile/{user}/{group}/{profile}.
Status DeleteHourlyGroupProfile(const Client& c, const Context& ctx, int64_t user, int64_t group, int64_t profile);
// POST /selfService/resourceGroupProfile.
Status CreateResourceGroupProfile(const Client& c, const Context& ctx, const GroupProfileRequest& link);
// DELETE /selfService/resourceGroupProfile/{user}/{group}/{profile}.
Status DeleteResourceGroupProfile(const Client& c, const Context& ctx, int64_t user, int64_t group, int64_t profile);

// The per-user, per-group figures, whose layout the panel does not fix: the
// answer's own text, not decoded (a 204 gives "").
// GET /selfService/usage/byUser/{user}/group/{group}.
Result<std::string> GetSelfServiceUsage(const Client& c, const Context& ctx, int64_t user, int64_t group);
// GET /selfService/report/byUser/{user}/group/{group}.
Result<std::string> GetSelfServiceReport(const Client& c, const Context& ctx, int64_t user, int64_t group);
// GET /selfService/hourlyStats/byUser/{user}/group/{group}.
Result<std::string> GetSelfServiceHourlyStats(const Client& c, const Context& ctx, int64_t user, int64_t group);

}  // namespace mq::client
