// The hypervisor and hypervisor group shapes shared by the single-object
// and list data sources.
#pragma once

#include <vector>

#include "client/catalogue.h"
#include "framework/model.h"
#include "framework/schema.h"

namespace mq::provider {

struct HypervisorItemModel {
  tf::Int64 ID;
  tf::String Name;
  tf::String Type;
  tf::String Hostname;
  tf::Bool Enabled;
  static auto Fields() {
    using M = HypervisorItemModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("name", &M::Name), tf::Field("type", &M::Type),
                           tf::Field("hostname", &M::Hostname), tf::Field("enabled", &M::Enabled));
  }
};

inline HypervisorItemModel hypervisorToItem(const client::HypervisorData& d) {
  return {tf::Int64::Known(d.ID), tf::String::Known(d.Name), tf::String::Known(d.Type),
          tf::String::Known(d.Hostname), tf::Bool::Known(d.Enabled)};
}

// The computed attributes after `id`; `id` itself is required in the
// single-object data source and computed in list elements.
inline std::vector<tf::Attr> HypervisorValueAttrs() {
  using tf::Attr;
  return {
      Attr::String("name", "The hypervisor name.").Computed(),
      Attr::String("type", "The hypervisor type.").Computed(),
      Attr::String("hostname", "The hypervisor hostname.").Computed(),
      Attr::Bool("enabled", "Whether the hypervisor is enabled.").Computed(),
  };
}

struct HypervisorGroupItemModel {
  tf::Int64 ID;
  tf::String Name;
  tf::Bool Enabled;
  static auto Fields() {
    using M = HypervisorGroupItemModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("name", &M::Name), tf::Field("enabled", &M::Enabled));
  }
};

inline HypervisorGroupItemModel hypervisorGroupToItem(const client::HypervisorGroupData& d) {
  return {tf::Int64::Known(d.ID), tf::String::Known(d.Name), tf::Bool::Known(d.Enabled)};
}

inline std::vector<tf::Attr> HypervisorGroupValueAttrs() {
  using tf::Attr;
  return {
      Attr::String("name", "The hypervisor group name.").Computed(),
      Attr::Bool("enabled", "Whether the hypervisor group is enabled.").Computed(),
  };
}

// `id` followed by `rest`.
inline std::vector<tf::Attr> WithID(tf::Attr id, std::vector<tf::Attr> rest) {
  rest.insert(rest.begin(), std::move(id));
  return rest;
}

}  // namespace mq::provider
