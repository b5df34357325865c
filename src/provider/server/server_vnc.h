// The VNC lookup of a server, shared by the marquellon_server_vnc data
// source and the ephemeral resource of the same name: one request, one set
// of attributes, one set of error texts.
#pragma once

#include "provider/common.h"

namespace mq::provider {

// `server_id` (required) and `url` (computed; it carries an access token,
// hence sensitive).
struct ServerVNCModel {
  tf::Int64 ServerID;
  tf::String URL;
  [[gnu::cold]] static const auto& Fields() {
    using M = ServerVNCModel;
    static const auto fields = tf::Fields(
        tf::Field("server_id", &M::ServerID, "The server ID to read VNC information for.").Required(),
        tf::Field("url", &M::URL, "The VNC connection URL.").Computed().Sensitive());
    return fields;
  }
};

// Asks the panel for the server's console and sets `url` from the answer.
// On failure adds "Error Reading Server VNC" or "Error Parsing Server VNC
// Response" and returns false.
bool ReadServerVNC(const Context& ctx, const client::Client& c, ServerVNCModel& m, tf::Diagnostics& diags);

}  // namespace mq::provider
