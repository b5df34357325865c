// The walk over servers that the list resources of per-server objects (a
// server's firewall, its traffic blocks) share.
#pragma once

#include <vector>

#include "client/server.h"
#include "provider/common.h"

namespace mq::provider {

// The servers a list resource of per-server objects walks: the configured
// `server_id` alone, or every server of the panel (all pages) when it is
// unset. Adds "Error Listing Servers" and returns false when the panel
// cannot list them.
bool ServersToList(const client::Client& c, const Context& ctx, const tf::Int64& serverID,
                   std::vector<client::ServerData>& out, tf::Diagnostics& diags);

}  // namespace mq::provider
