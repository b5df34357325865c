// The package object shared by marquellon_package and the elements of
// marquellon_packages.
#pragma once

#include <vector>

#include "client/catalogue.h"
#include "framework/model.h"
#include "framework/schema.h"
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
  static auto Fields() {
    using M = PackageItemModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("name", &M::Name), tf::Field("enabled", &M::Enabled),
                           tf::Field("cpu_cores", &M::CPUCores), tf::Field("memory", &M::Memory),
                           tf::Field("storage", &M::Storage), tf::Field("traffic", &M::Traffic),
                           tf::Field("network_speed_inbound", &M::NetworkSpeedInbound),
                           tf::Field("network_speed_outbound", &M::NetworkSpeedOutbound),
                           tf::Field("ipv4", &M::Ipv4));
  }
};

// The single-package data source has exactly the element's attributes.
using PackageDataSourceModel = PackageItemModel;

// The record's storage and network profiles are not exposed.
inline PackageItemModel packageDataToModel(const client::PackageData& d) {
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

// `id` is the lookup key of marquellon_package and computed in list elements.
inline std::vector<tf::Attr> PackageAttrs(bool idRequired) {
  using tf::Attr;
  return {
      LookupIDAttr("The package ID.", idRequired),
      Attr::String("name", "The package name.").Computed(),
      Attr::Bool("enabled", "Whether the package is enabled.").Computed(),
      Attr::Int64("cpu_cores", "The number of CPU cores in the package.").Computed(),
      Attr::Int64("memory", "The amount of memory in the package.").Computed(),
      Attr::Int64("storage", "The amount of storage in the package.").Computed(),
      Attr::Int64("traffic", "The traffic limit in the package.").Computed(),
      Attr::Int64("network_speed_inbound", "The inbound network speed in the package.").Computed(),
      Attr::Int64("network_speed_outbound", "The outbound network speed in the package.").Computed(),
      Attr::Int64("ipv4", "The number of IPv4 addresses in the package.").Computed(),
  };
}

}  // namespace mq::provider
