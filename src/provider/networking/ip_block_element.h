// The IP block object shared by marquellon_ip_block and the elements of
// marquellon_ip_blocks.
#pragma once

#include <vector>

#include "client/networking.h"
#include "framework/model.h"
#include "framework/schema.h"
#include "provider/common.h"

namespace mq::provider {

struct IPBlockItemModel {
  tf::Int64 ID;
  tf::String Name;
  tf::Int64 Type;
  tf::String Gateway;
  tf::String Netmask;
  tf::Bool Enabled;
  static auto Fields() {
    using M = IPBlockItemModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("name", &M::Name), tf::Field("type", &M::Type),
                           tf::Field("gateway", &M::Gateway), tf::Field("netmask", &M::Netmask),
                           tf::Field("enabled", &M::Enabled));
  }
};

// The single-block data source has exactly the element's attributes.
using IPBlockDataSourceModel = IPBlockItemModel;

// A block without an ipv4 object decodes with empty gateway and netmask,
// which stay known empty strings.
inline IPBlockItemModel ipBlockDataToModel(const client::IPBlockData& d) {
  return {tf::Int64::Known(d.ID),           tf::String::Known(d.Name),
          tf::Int64::Known(d.Type),         tf::String::Known(d.IPv4.Gateway),
          tf::String::Known(d.IPv4.Netmask), tf::Bool::Known(d.Enabled)};
}

// `id` is the lookup key of marquellon_ip_block and computed in list elements.
inline std::vector<tf::Attr> IPBlockAttrs(bool idRequired) {
  using tf::Attr;
  return {
      LookupIDAttr("The IP block ID.", idRequired),
      Attr::String("name", "The IP block name.").Computed(),
      Attr::Int64("type", "The IP block type (4 = IPv4, 6 = IPv6).").Computed(),
      Attr::String("gateway", "The IPv4 gateway address.").Computed(),
      Attr::String("netmask", "The IPv4 netmask.").Computed(),
      Attr::Bool("enabled", "Whether the IP block is enabled.").Computed(),
  };
}

}  // namespace mq::provider
