// Records shared by the codec tests and the tests of the other readers.
#pragma once

#include "support/json/codec.h"

namespace jt {

// Used by Sample both as an optional and as a plain member, so one type covers both forms of
// nesting.
struct Inner {
  int64_t Cores = 0;
};
MQ_JSON_RECORD(Inner, MQ_JSON_FIELD("cores", Cores))

struct Sample {
  // Scalars start at zero or false, so a default Sample has defined values before anything is
  // decoded into it.
  int64_t ID = 0;
  int32_t Small = 0;
  double Amount = 0;
  bool Enabled = false;
  std::string Name;
  std::optional<Inner> CPU;
  Inner Plain;
  std::vector<int64_t> Keys;
  std::optional<std::string> Traffic;
  std::string Data;
  std::map<std::string, std::vector<std::string>> Errors;
};
// Ties each JSON name to its member. Traffic and Data both take kRaw, one as an optional string
// and one as a plain string.
MQ_JSON_RECORD(Sample, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("small", Small), MQ_JSON_FIELD("amount", Amount),
               MQ_JSON_FIELD("enabled", Enabled), MQ_JSON_FIELD("name", Name), MQ_JSON_FIELD("cpu", CPU),
               MQ_JSON_FIELD("plain", Plain), MQ_JSON_FIELD("keys", Keys),
               MQ_JSON_FIELD("traffic", Traffic, ::mq::json::kRaw), MQ_JSON_FIELD("data", Data, ::mq::json::kRaw),
               MQ_JSON_FIELD("errors", Errors))

}  // namespace jt
