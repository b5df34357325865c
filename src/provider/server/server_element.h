// The server element shared by the server list data sources.
#pragma once

#include <vector>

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
  static auto Fields() {
    using M = ServerItemModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("uuid", &M::UUID), tf::Field("name", &M::Name),
                           tf::Field("hostname", &M::Hostname), tf::Field("owner_id", &M::OwnerID),
                           tf::Field("hypervisor_id", &M::HypervisorID), tf::Field("suspended", &M::Suspended));
  }
};

inline ServerItemModel serverDataToAttrValues(const client::ServerData& d) {
  return {tf::Int64::Known(d.ID),          tf::String::Known(d.UUID),        tf::String::Known(d.Name),
          tf::String::Known(d.Hostname),   tf::Int64::Known(d.OwnerID),      tf::Int64::Known(d.HypervisorID),
          tf::Bool::Known(d.Suspended)};
}

inline std::vector<tf::Attr> ServerElementAttrs() {
  using tf::Attr;
  return {
      Attr::Int64("id", "The server ID.").Computed(),
      Attr::String("uuid", "The server UUID.").Computed(),
      Attr::String("name", "The server display name.").Computed(),
      Attr::String("hostname", "The server hostname.").Computed(),
      Attr::Int64("owner_id", "The owner (user) ID who owns the server.").Computed(),
      Attr::Int64("hypervisor_id", "The hypervisor ID where the server is hosted.").Computed(),
      Attr::Bool("suspended", "Whether the server is suspended.").Computed(),
  };
}


}  // namespace mq::provider
