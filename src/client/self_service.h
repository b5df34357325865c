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
#include <vector>

#include "client/client.h"
#include "client/records.h"

namespace mq::client {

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

}  // namespace mq::client
