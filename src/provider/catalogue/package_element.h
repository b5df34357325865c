// The package object shared by marquellon_package and the elements of
// marquellon_packages: `id` is the lookup key of marquellon_package, and
// computed like every other attribute in the list elements.
#pragma once

#include "client/catalogue.h"
#include "framework/model.h"
#include "provider/common.h"

namespace mq::provider {

struct PackageItemModel {
  tf::Int64 ID;
  tf::String Name;
  tf::Bool Enabled;
  tf::Int64 CPUCores;
  tf::Int64 Memory;
  tf::Int64 Storage;
  tf::Int64 Traffic;
  tf::Int64 NetworkSpeedInbound;
  tf::Int64 NetworkSpeedOutbound;
  tf::Int64 Ipv4;

  [[gnu::cold]] static const auto& Fields() {
    using M = PackageItemModel;
    static const auto fields = tf::Fields(
        LookupIDField(&M::ID, "The package ID."), tf::Field("name", &M::Name, "The package name.").Computed(),
        tf::Field("enabled", &M::Enabled, "Whether the package is enabled.").Computed(),
        tf::Field("cpu_cores", &M::CPUCores, "The number of CPU cores in the package.").Computed(),
        tf::Field("memory", &M::Memory, "The amount of memory in the package.").Computed(),
        tf::Field("storage", &M::Storage, "The amount of storage in the package.").Computed(),
        tf::Field("traffic", &M::Traffic, "The traffic limit in the package.").Computed(),
        tf::Field("network_speed_inbound", &M::NetworkSpeedInbound, "The inbound network speed in the package.")
            .Computed(),
        tf::Field("network_speed_outbound", &M::NetworkSpeedOutbound, "The outbound network speed in the package.")
            .Computed(),
        tf::Field("ipv4", &M::Ipv4, "The number of IPv4 addresses in the package.").Computed());
    return fields;
  }
};

// The single-package data source has exactly the element's attributes.
using PackageDataSourceModel = PackageItemModel;

// The record's storage and network profiles are not exposed.
inline PackageItemModel PackageDataToModel(const client::PackageData& d) {
  return {tf::Int64::Known(d.ID),
          tf::String::Known(d.Name),
          tf::Bool::Known(d.Enabled),
          tf::Int64::Known(d.CPUCores),
          tf::Int64::Known(d.Memory),
          tf::Int64::Known(d.Storage),
          tf::Int64::Known(d.Traffic),
          tf::Int64::Known(d.NetworkSpeedInbound),
          tf::Int64::Known(d.NetworkSpeedOutbound),
          tf::Int64::Known(d.Ipv4)};
}

}  // namespace mq::provider
