// The server element shared by the server list data sources.
#pragma once

#include "client/servers.h"
#include "framework/model.h"

namespace mq::provider {

struct ServerItemModel {
  tf::Int64 ID;
  tf::String UUID;
  tf::String Name;
  tf::String Hostname;
  tf::Int64 OwnerID;
  tf::Int64 HypervisorID;
  tf::Bool Suspended;
  static const auto& Fields() {
    using M = ServerItemModel;
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "The server ID.").Computed(),
        tf::Field("uuid", &M::UUID, "The server UUID.").Computed(),
        tf::Field("name", &M::Name, "The server display name.").Computed(),
        tf::Field("hostname", &M::Hostname, "The server hostname.").Computed(),
        tf::Field("owner_id", &M::OwnerID, "The owner (user) ID who owns the server.").Computed(),
        tf::Field("hypervisor_id", &M::HypervisorID, "The hypervisor ID where the server is hosted.").Computed(),
        tf::Field("suspended", &M::Suspended, "Whether the server is suspended.").Computed());
    return fields;
  }
};

inline ServerItemModel serverDataToAttrValues(const client::ServerData& d) {
  return {tf::Int64::Known(d.ID),          tf::String::Known(d.UUID),        tf::String::Known(d.Name),
          tf::String::Known(d.Hostname),   tf::Int64::Known(d.OwnerID),      tf::Int64::Known(d.HypervisorID),
          tf::Bool::Known(d.Suspended)};
}

}  // namespace mq::provider
