// The IP block object shared by marquellon_ip_block and the elements of
// marquellon_ip_blocks.
#pragma once

#include <vector>

#include "client/networking.h"
#include "framework/model.h"
#include "provider/common.h"

namespace mq::provider {

// `id` is the lookup key of marquellon_ip_block; in the elements of the
// computed list of marquellon_ip_blocks every attribute is computed.
struct IPBlockItemModel {
  tf::Int64 ID;
  tf::String Name;
  tf::Int64 Type;
  tf::String Gateway;
  tf::String Netmask;
  tf::Bool Enabled;
  [[gnu::cold]] static const auto& Fields() {
    using M = IPBlockItemModel;
    static const auto fields = tf::Fields(
        LookupIDField(&M::ID, "The IP block ID."), tf::Field("name", &M::Name, "The IP block name.").Computed(),
        tf::Field("type", &M::Type, "The IP block type (4 = IPv4, 6 = IPv6).").Computed(),
        tf::Field("gateway", &M::Gateway, "The IPv4 gateway address.").Computed(),
        tf::Field("netmask", &M::Netmask, "The IPv4 netmask.").Computed(),
        tf::Field("enabled", &M::Enabled, "Whether the IP block is enabled.").Computed());
    return fields;
  }
};

// The single-block data source has exactly the element's attributes.
using IPBlockDataSourceModel = IPBlockItemModel;

// A block without an ipv4 object decodes with empty gateway and netmask,
// which stay known empty strings.
inline IPBlockItemModel IPBlockDataToModel(const client::IPBlockData& d) {
  return {tf::Int64::Known(d.ID),
          tf::String::Known(d.Name),
          tf::Int64::Known(d.Type),
          tf::String::Known(d.IPv4.Gateway),
          tf::String::Known(d.IPv4.Netmask),
          tf::Bool::Known(d.Enabled)};
}

}  // namespace mq::provider
