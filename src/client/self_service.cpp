#include "client/self_service.h"

namespace mq::client {}  // namespace mq::client
