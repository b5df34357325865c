#include "provider/server/server_vnc.h"

namespace mq::provider {

std::vector<tf::Attr> ServerVNCAttributes() {
  using tf::Attr;
  return {
      Attr::Int64("server_id", "The server ID to read VNC information for.").Required(),
      Attr::String("url", "The VNC connection URL.").Computed().Sensitive(),
  };
}

bool ReadServerVNC(const Context& ctx, const client::Client& c, ServerVNCModel& m, tf::Diagnostics& diags) {
  auto vnc = GetRecord<client::VNCResponse>(ctx, c, "/servers/" + std::to_string(m.ServerID.Get()) + "/vnc",
                                            "Error Reading Server VNC", "Error Parsing Server VNC Response", diags);
  if (!vnc) return false;
  m.URL = tf::String::Known(vnc->Data.URL);
  return true;
}

}  // namespace mq::provider
