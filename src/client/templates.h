// The operating system templates that both a package and a server list: the
// one record the servers and catalogue families share, so that neither
// family's header includes the other's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/json.h"

namespace mq::client {

struct TemplateData {
  int64_t ID = 0;
  std::string Name;
};
MQ_JSON_RECORD(TemplateData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("name", Name))

struct TemplateResponse {
  std::vector<TemplateData> Data;
};
MQ_JSON_RECORD(TemplateResponse, MQ_JSON_FIELD("data", Data))

}  // namespace mq::client
