#include "client/networking.h"

namespace mq::client {}  // namespace mq::client
