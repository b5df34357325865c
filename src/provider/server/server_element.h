// The server element shared by the server list data sources.
#pragma once

#include <tuple>

#include "client/servers.h"
#include "framework/model.h"

namespace mq::provider {

// The rows of what the panel tells about a server besides its ID, for any
// model with these members: the list element and the single-server data
// source (which is asked for its ID) share them.
template <class M>
auto ServerDetailFields() {
  return tf::Fields(
      tf::Field("uuid", &M::UUID, "The server UUID.").Computed(),
      tf::Field("name", &M::Name, "The server display name.").Computed(),
      tf::Field("hostname", &M::Hostname, "The server hostname.").Computed(),
      tf::Field("owner_id", &M::OwnerID, "The owner (user) ID who owns the server.").Computed(),
      tf::Field("hypervisor_id", &M::HypervisorID, "The hypervisor ID where the server is hosted.").Computed(),
      tf::Field("suspended", &M::Suspended, "Whether the server is suspended.").Computed());
}

struct ServerItemModel {
  tf::Int64 ID;
  tf::String UUID;
  tf::String Name;
  tf::String Hostname;
  tf::Int64 OwnerID;
  tf::Int64 HypervisorID;
  tf::Bool Suspended;
  [[gnu::cold]] static const auto& Fields() {
    using M = ServerItemModel;
    static const auto fields = std::tuple_cat(tf::Fields(tf::Field("id", &M::ID, "The server ID.").Computed()),
                                              ServerDetailFields<M>());
    return fields;
  }
};

inline ServerItemModel ServerDataToAttrValues(const client::ServerData& d) {
  return {tf::Int64::Known(d.ID),        tf::String::Known(d.UUID),   tf::String::Known(d.Name),
          tf::String::Known(d.Hostname), tf::Int64::Known(d.OwnerID), tf::Int64::Known(d.HypervisorID),
          tf::Bool::Known(d.Suspended)};
}

}  // namespace mq::provider
