// The panel's server record mapped onto the models that show a server (the
// resource, the single-server data source and the element of the server
// lists), and the server element those lists share.
#pragma once

#include <optional>
#include <tuple>

#include "client/server.h"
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

// Which of a model's attributes take the panel's values.
enum class ServerFill {
  // After create: only what the plan leaves unknown (the computed
  // attributes, a name that is not configured).
  Unknown,
  // Refresh of a managed server: what the panel alone decides, and those
  // settings the state holds (a setting left out of the configuration stays
  // out of the state).
  Managed,
  // Refresh of an imported server: everything the panel reports, so that a
  // configuration matching the panel plans no change.
  Imported,
  // A data source or a list element: every attribute, a size the panel
  // does not report being 0.
  All,
};

namespace server_fill {

// What the panel alone decides: the ID, the names, the placement.
template <class V, class T>
void Fact(V& attr, const T& panel, ServerFill fill) {
  if (fill != ServerFill::Unknown || attr.IsUnknown()) attr = V::Known(panel);
}

// A setting the configuration may leave out; `panel` is empty when the
// record does not report it.
template <class V, class T>
void Setting(V& attr, const std::optional<T>& panel, ServerFill fill) {
  if (!panel) {
    if (fill == ServerFill::All) attr = V::Known(T{});
    return;
  }
  const bool take = fill == ServerFill::Unknown   ? attr.IsUnknown()
                    : fill == ServerFill::Managed ? !attr.IsNull()
                                                  : true;
  if (take) attr = V::Known(*panel);
}

// A create-time input the model may lack only after an import: taken when
// the model has none and the panel names one.
inline void Input(tf::Int64& attr, int64_t panel) {
  if (!attr.IsKnown() && panel != 0) attr = tf::Int64::Known(panel);
}

}  // namespace server_fill

// Writes the panel's record of a server onto a model: each of the members
// below that the model has takes its value as `fill` says.
template <class M>
void FillFromServer(const client::ServerData& d, M& m, ServerFill fill) {
  using server_fill::Fact;
  using server_fill::Setting;
  const bool sized = d.Settings && d.Settings->Resources;
  auto size = [&](int64_t client::ServerSettingsResources::*member) {
    return sized ? std::optional<int64_t>((*d.Settings->Resources).*member) : std::nullopt;
  };
  const auto cores = d.CPU ? std::optional<int64_t>(d.CPU->Cores) : std::nullopt;
  Fact(m.ID, d.ID, fill);
  Fact(m.UUID, d.UUID, fill);
  Fact(m.Name, d.Name, fill);
  Fact(m.Hostname, d.Hostname, fill);
  Fact(m.HypervisorID, d.HypervisorID, fill);
  if constexpr (requires { m.OwnerID; }) Fact(m.OwnerID, d.OwnerID, fill);
  Setting(m.Suspended, std::optional<bool>(d.Suspended), fill);
  if constexpr (requires { m.CPUCores; }) Setting(m.CPUCores, cores, fill);
  if constexpr (requires { m.Cores; }) Setting(m.Cores, cores, fill);
  if constexpr (requires { m.Memory; }) Setting(m.Memory, size(&client::ServerSettingsResources::Memory), fill);
  if constexpr (requires { m.Storage; }) Setting(m.Storage, size(&client::ServerSettingsResources::Storage), fill);
  if constexpr (requires { m.Traffic; }) Setting(m.Traffic, size(&client::ServerSettingsResources::Traffic), fill);
  if constexpr (requires { m.PackageID; }) server_fill::Input(m.PackageID, d.PackageID);
  if constexpr (requires { m.UserID; }) server_fill::Input(m.UserID, d.OwnerID);
}

inline ServerItemModel ServerDataToAttrValues(const client::ServerData& d) {
  ServerItemModel m;
  FillFromServer(d, m, ServerFill::All);
  return m;
}

}  // namespace mq::provider
