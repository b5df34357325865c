// The VNC lookup of a server, shared by the marquellon_server_vnc data
// source and the ephemeral resource of the same name: one request, one set
// of attributes, one set of error texts.
#pragma once

#include <vector>

#include "provider/common.h"

namespace mq::provider {

struct ServerVNCModel {
  tf::Int64 ServerID;
  tf::String URL;
  static auto Fields() {
    return std::make_tuple(tf::Field("server_id", &ServerVNCModel::ServerID), tf::Field("url", &ServerVNCModel::URL));
  }
};

// `server_id` (required) and `url` (computed; it carries an access token,
// hence sensitive).
std::vector<tf::Attr> ServerVNCAttributes();

// GET /servers/{server_id}/vnc and set `url` from the answer. On failure
// adds "Error Reading Server VNC" or "Error Parsing Server VNC Response" and
// returns false.
bool ReadServerVNC(const Context& ctx, const client::Client& c, ServerVNCModel& m, tf::Diagnostics& diags);

}  // namespace mq::provider
