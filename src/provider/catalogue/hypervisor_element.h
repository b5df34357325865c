// The hypervisor and hypervisor group shapes shared by the single-object
// and list data sources: `id` is the lookup key of the single-object data
// source, and computed like every other attribute in the list elements.
#pragma once

#include "client/catalogue.h"
#include "framework/model.h"
#include "provider/common.h"

namespace mq::provider {

struct HypervisorItemModel {
  tf::Int64 ID;
  tf::String Name;
  tf::String Type;
  tf::String Hostname;
  tf::Bool Enabled;

  [[gnu::cold]] static const auto& Fields() {
    using M = HypervisorItemModel;
    static const auto fields = tf::Fields(
        LookupIDField(&M::ID, "The hypervisor ID."), tf::Field("name", &M::Name, "The hypervisor name.").Computed(),
        tf::Field("type", &M::Type, "The hypervisor type.").Computed(),
        tf::Field("hostname", &M::Hostname, "The hypervisor hostname.").Computed(),
        tf::Field("enabled", &M::Enabled, "Whether the hypervisor is enabled.").Computed());
    return fields;
  }
};

inline HypervisorItemModel HypervisorToItem(const client::HypervisorData& d) {
  return {tf::Int64::Known(d.ID), tf::String::Known(d.Name), tf::String::Known(d.Type), tf::String::Known(d.Hostname),
          tf::Bool::Known(d.Enabled)};
}

struct HypervisorGroupItemModel {
  tf::Int64 ID;
  tf::String Name;
  tf::Bool Enabled;

  [[gnu::cold]] static const auto& Fields() {
    using M = HypervisorGroupItemModel;
    static const auto fields = tf::Fields(
        LookupIDField(&M::ID, "The hypervisor group ID."),
        tf::Field("name", &M::Name, "The hypervisor group name.").Computed(),
        tf::Field("enabled", &M::Enabled, "Whether the hypervisor group is enabled.").Computed());
    return fields;
  }
};

inline HypervisorGroupItemModel HypervisorGroupToItem(const client::HypervisorGroupData& d) {
  return {tf::Int64::Known(d.ID), tf::String::Known(d.Name), tf::Bool::Known(d.Enabled)};
}

}  // namespace mq::provider
