/*
 * Answers from the configured ID without a request, and asks the panel for its list when no ID is
 * known.
 */
#include "provider/server/servers_to_list.h"

namespace mq::provider {

bool ServersToList(const client::Client& c, const Context& ctx, const tf::Int64& serverID,
                   std::vector<client::ServerData>& out, tf::Diagnostics& diags) {
  // This entry gets nothing but its ID, so callers must not rely on its other fields.
  if (serverID.IsKnown()) {
    client::ServerData one;
    one.ID = serverID.Get();
    out = {one};
    return true;
  }
  auto servers = client::ListServers(c, ctx, ResultsQueryParam(tf::Int64::Null()));
  if (!servers) {
    AddCallError(diags, servers.error(), {"Error Listing Servers", ""}, {"Error Parsing Servers Response", ""});
    return false;
  }
  out = std::move(servers).value();
  return true;
}

}  // namespace mq::provider
