#include "client/servers.h"

namespace mq::client {}  // namespace mq::client
