// The external relation ID that addresses a user in the panel's API.
#pragma once

#include "framework/diagnostics.h"
#include "provider/common.h"

namespace mq::provider {

// Whether the `ext_relation_id` can name a user in a request: an empty one
// (known only at apply, or from an older state) adds the error on its path
// and nothing may be sent.
inline bool UsableExtRelationID(const tf::String& extRelationID, tf::Diagnostics& diags) {
  return IdentifierSegment(extRelationID, "ext_relation_id", diags).has_value();
}

}  // namespace mq::provider
