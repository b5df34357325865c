#include "client/catalogue.h"

namespace mq::client {}  // namespace mq::client
