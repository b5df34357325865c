/*
 * Fetches the VNC details of one server and copies the URL into the model; on failure the model is
 * left as it was.
 */
#include "provider/server/server_vnc.h"

#include "client/server.h"

namespace mq::provider {

bool ReadServerVNC(const Context& ctx, const client::Client& c, ServerVNCModel& m, tf::Diagnostics& diags) {
  auto vnc = client::GetServerVNC(c, ctx, m.ServerID.Get());
  if (!vnc) {
    AddCallError(diags, vnc.error(), {"Error Reading Server VNC", ""}, {"Error Parsing Server VNC Response", ""});
    return false;
  }
  m.URL = tf::String::Known(vnc->URL);
  return true;
}

}  // namespace mq::provider
