// marquellon_server: provisions a virtual server and applies its adjustable
// settings; every change is made in place.
#include <functional>

#include "client/servers.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct ServerResourceModel {
  tf::Int64 ID;
  tf::String UUID;
  tf::String Hostname;
  tf::Int64 PackageID;
  tf::Int64 UserID;
  tf::Int64 HypervisorID;
  tf::Int64 Ipv4;
  tf::Int64 Storage;
  tf::Int64 Memory;
  tf::Int64 Cores;
  tf::Int64 Traffic;
  tf::Int64 InboundNetworkSpeed;
  tf::Int64 OutboundNetworkSpeed;
  tf::Int64 StorageProfile;
  tf::Int64 NetworkProfile;
  tf::Bool DryRun;
  tf::Int64 AdditionalStorage1;
  tf::Int64 AdditionalStorage1Profile;
  tf::Int64 AdditionalStorage2;
  tf::Int64 AdditionalStorage2Profile;
  tf::String Name;
  tf::Int64 CPUThrottle;
  tf::Bool VNCEnabled;
  tf::Bool Suspended;
  tf::Int64 BackupPlanID;
  tf::String CustomXML;
  tf::Int64 OwnerUserID;

  static auto Fields() {
    using M = ServerResourceModel;
    return std::make_tuple(
        tf::Field("id", &M::ID), tf::Field("uuid", &M::UUID), tf::Field("hostname", &M::Hostname),
        tf::Field("package_id", &M::PackageID), tf::Field("user_id", &M::UserID),
        tf::Field("hypervisor_id", &M::HypervisorID), tf::Field("ipv4", &M::Ipv4),
        tf::Field("storage", &M::Storage), tf::Field("memory", &M::Memory), tf::Field("cores", &M::Cores),
        tf::Field("traffic", &M::Traffic), tf::Field("inbound_network_speed", &M::InboundNetworkSpeed),
        tf::Field("outbound_network_speed", &M::OutboundNetworkSpeed),
        tf::Field("storage_profile", &M::StorageProfile), tf::Field("network_profile", &M::NetworkProfile),
        tf::Field("dry_run", &M::DryRun), tf::Field("additional_storage_1", &M::AdditionalStorage1),
        tf::Field("additional_storage_1_profile", &M::AdditionalStorage1Profile),
        tf::Field("additional_storage_2", &M::AdditionalStorage2),
        tf::Field("additional_storage_2_profile", &M::AdditionalStorage2Profile), tf::Field("name", &M::Name),
        tf::Field("cpu_throttle", &M::CPUThrottle), tf::Field("vnc_enabled", &M::VNCEnabled),
        tf::Field("suspended", &M::Suspended), tf::Field("backup_plan_id", &M::BackupPlanID),
        tf::Field("custom_xml", &M::CustomXML), tf::Field("owner_user_id", &M::OwnerUserID));
  }
};

std::optional<int64_t> IfKnown(const tf::Int64& v) {
  return v.IsKnown() ? std::optional<int64_t>(v.Get()) : std::nullopt;
}

std::string ServerPath(int64_t id, const std::string& rest = "") { return "/servers/" + std::to_string(id) + rest; }

// One setting that a call changes, for the ordered checks of Create and
// Update and for knowing which settings were applied when a call fails.
struct SettingCall {
  bool needed;
  const char* failureSummary;
  std::function<Status()> call;
  std::function<void(ServerResourceModel&, const ServerResourceModel&)> restore;  // (state, prior)
};

template <class T>
auto Restore(T ServerResourceModel::*member) {
  return [member](ServerResourceModel& state, const ServerResourceModel& prior) { state.*member = prior.*member; };
}

class ServerResource final : public ResourceBase, public tf::ResourceWithImportState, public tf::ResourceWithIdentity {
 public:
  ServerResource() : ResourceBase("_server", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema(
        "Manages a Marquellon server.",
        {
            Attr::Int64("id", "The server ID.").Computed().UseStateForUnknown(),
            Attr::String("uuid", "The server UUID.").Computed().UseStateForUnknown(),
            Attr::String("hostname", "The server hostname.").Computed().UseStateForUnknown(),
            Attr::Int64("package_id", "The package ID for the server.").Required(),
            Attr::Int64("user_id", "The user ID who owns the server.").Required(),
            Attr::Int64("hypervisor_id", "The hypervisor ID where the server will be created.").Required(),
            Attr::Int64("ipv4", "Number of IPv4 addresses to assign. Defaults to 1.")
                .Optional()
                .Computed()
                .Default(tf::Value::Int(1)),
            Attr::Int64("storage", "Storage size override in GB.").Optional(),
            Attr::Int64("memory", "Memory size override in MB.").Optional(),
            Attr::Int64("cores", "Number of CPU cores override.").Optional(),
            Attr::Int64("traffic", "Traffic limit override in GB.").Optional(),
            Attr::Int64("inbound_network_speed", "Inbound network speed override in Mbps.").Optional(),
            Attr::Int64("outbound_network_speed", "Outbound network speed override in Mbps.").Optional(),
            Attr::Int64("storage_profile", "Storage profile ID.").Optional(),
            Attr::Int64("network_profile", "Network profile ID.").Optional(),
            Attr::Bool("dry_run", "If true, validates the request without creating the server.")
                .Optional()
                .Computed()
                .Default(tf::Value::Bool(false)),
            Attr::Int64("additional_storage_1", "Additional storage 1 size in GB.").Optional(),
            Attr::Int64("additional_storage_1_profile", "Additional storage 1 profile ID.").Optional(),
            Attr::Int64("additional_storage_2", "Additional storage 2 size in GB.").Optional(),
            Attr::Int64("additional_storage_2_profile", "Additional storage 2 profile ID.").Optional(),
            Attr::String("name", "The server display name.").Optional().Computed().UseStateForUnknown(),
            Attr::Int64("cpu_throttle", "CPU throttle percentage (0-100).").Optional(),
            Attr::Bool("vnc_enabled", "Whether VNC is enabled on the server.").Optional(),
            Attr::Bool("suspended", "Whether the server is suspended.").Optional(),
            Attr::Int64("backup_plan_id", "Backup plan ID. Set to 0 to remove the backup plan.").Optional(),
            Attr::String("custom_xml", "Custom XML configuration for the server.").Optional(),
            Attr::Int64("owner_user_id", "The user ID to transfer ownership to.").Optional(),
        });
  }

  tf::IdentitySchema GetIdentitySchema() override {
    return tf::IdentitySchema(0, {tf::Attr::Int64("id", "The server ID.").Required()});
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    ServerResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    client::ServerCreateRequest body;
    body.PackageID = plan.PackageID.Get();
    body.UserID = plan.UserID.Get();
    body.HypervisorID = plan.HypervisorID.Get();
    body.Ipv4 = IfKnown(plan.Ipv4);
    body.Storage = IfKnown(plan.Storage);
    body.Memory = IfKnown(plan.Memory);
    body.CPUCores = IfKnown(plan.Cores);
    body.Traffic = IfKnown(plan.Traffic);
    body.NetworkSpeedInbound = IfKnown(plan.InboundNetworkSpeed);
    body.NetworkSpeedOutbound = IfKnown(plan.OutboundNetworkSpeed);
    body.StorageProfile = IfKnown(plan.StorageProfile);
    body.NetworkProfile = IfKnown(plan.NetworkProfile);
    if (plan.DryRun.IsKnown()) body.DryRun = plan.DryRun.Get();
    body.AdditionalStorage1 = IfKnown(plan.AdditionalStorage1);
    body.AdditionalStorage1Profile = IfKnown(plan.AdditionalStorage1Profile);
    body.AdditionalStorage2 = IfKnown(plan.AdditionalStorage2);
    body.AdditionalStorage2Profile = IfKnown(plan.AdditionalStorage2Profile);

    auto created = client_->Post(req.ctx, "/servers", body);
    if (!created) {
      resp.diagnostics.AddError("Error Creating Server", created.error().message());
      return;
    }
    auto server = json::Decode<client::ServerResponse>(*created);
    if (!server) {
      resp.diagnostics.AddError("Error Parsing Server Response", server.error().message());
      return;
    }
    const client::ServerData& data = server->Data;
    const int64_t id = data.ID;
    plan.ID = tf::Int64::Known(id);
    plan.UUID = tf::String::Known(data.UUID);
    plan.Hostname = tf::String::Known(data.Hostname);
    const bool nameConfigured = plan.Name.IsKnown();
    if (!nameConfigured) plan.Name = tf::String::Known(data.Name);

    const std::vector<SettingCall> calls = {
        {nameConfigured && plan.Name.Get() != data.Name, "Error Setting Server Name",
         [&] { return Put(req, ServerPath(id, "/modify/name"), client::ServerModifyNameRequest{plan.Name.Get()}); },
         nullptr},
        {plan.CPUThrottle.IsKnown(), "Error Setting CPU Throttle",
         [&] {
           return Put(req, ServerPath(id, "/modify/cpuThrottle"),
                      client::ServerModifyCPUThrottleRequest{plan.CPUThrottle.Get()});
         },
         nullptr},
        {plan.VNCEnabled.IsKnown() && plan.VNCEnabled.Get(), "Error Enabling VNC",
         [&] { return PostEmpty(req, ServerPath(id, "/vnc")); }, nullptr},
        {plan.Suspended.IsKnown() && plan.Suspended.Get(), "Error Suspending Server",
         [&] { return PostEmpty(req, ServerPath(id, "/suspend")); }, nullptr},
        {plan.BackupPlanID.IsKnown(), "Error Setting Backup Plan",
         [&] { return PutEmpty(req, ServerPath(id, "/backups/plan/" + std::to_string(plan.BackupPlanID.Get()))); },
         nullptr},
        {plan.CustomXML.IsKnown(), "Error Setting Custom XML",
         [&] { return Post(req, ServerPath(id, "/customXML"), client::ServerCustomXMLRequest{plan.CustomXML.Get()}); },
         nullptr},
        {plan.OwnerUserID.IsKnown() && plan.OwnerUserID.Get() != plan.UserID.Get(), "Error Changing Server Owner",
         [&] { return PutEmpty(req, ServerPath(id, "/owner/" + std::to_string(plan.OwnerUserID.Get()))); },
         nullptr},
    };
    for (const auto& c : calls) {
      if (!c.needed) continue;
      if (Status s = c.call(); !s) {
        resp.diagnostics.AddError(c.failureSummary, s.error().message());
        // The server exists: record it, so that the CLI marks it tainted and
        // replaces it instead of forgetting it and creating another.
        resp.diagnostics.Append(resp.state.Set(plan));
        return;
      }
    }
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    ServerResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    auto body = client_->Get(req.ctx, ServerPath(state.ID.Get()));
    if (!body) {
      if (IsNotFound(body.error())) {
        resp.state.RemoveResource();
        return;
      }
      resp.diagnostics.AddError("Error Reading Server", body.error().message());
      return;
    }
    auto server = json::Decode<client::ServerResponse>(*body);
    if (!server) {
      resp.diagnostics.AddError("Error Parsing Server Response", server.error().message());
      return;
    }
    const client::ServerData& data = server->Data;
    state.ID = tf::Int64::Known(data.ID);
    state.UUID = tf::String::Known(data.UUID);
    state.Name = tf::String::Known(data.Name);
    state.Hostname = tf::String::Known(data.Hostname);
    state.HypervisorID = tf::Int64::Known(data.HypervisorID);
    if (data.Settings && data.Settings->Resources) {
      const auto& r = *data.Settings->Resources;
      if (!state.Storage.IsNull()) state.Storage = tf::Int64::Known(r.Storage);
      if (!state.Memory.IsNull()) state.Memory = tf::Int64::Known(r.Memory);
      if (!state.Traffic.IsNull()) state.Traffic = tf::Int64::Known(r.Traffic);
    }
    if (data.CPU && !state.Cores.IsNull()) state.Cores = tf::Int64::Known(data.CPU->Cores);
    if (!state.Suspended.IsNull()) state.Suspended = tf::Bool::Known(data.Suspended);
    // Only an imported server lacks these: the package and owner come from
    // the panel, the create-time inputs take their defaults, so that a
    // configuration written from the state plans no change.
    if (state.PackageID.IsNull() && data.PackageID != 0) state.PackageID = tf::Int64::Known(data.PackageID);
    if (state.UserID.IsNull() && data.OwnerID != 0) state.UserID = tf::Int64::Known(data.OwnerID);
    if (state.Ipv4.IsNull()) state.Ipv4 = tf::Int64::Known(1);
    if (state.DryRun.IsNull()) state.DryRun = tf::Bool::Known(false);
    resp.diagnostics.Append(resp.state.Set(state));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    ServerResourceModel plan, prior;
    resp.diagnostics.Append(req.plan.Get(plan));
    resp.diagnostics.Append(req.state.Get(prior));
    if (resp.diagnostics.HasError()) return;

    plan.ID = prior.ID;
    plan.UUID = prior.UUID;
    plan.Hostname = prior.Hostname;
    const int64_t id = prior.ID.Get();
    auto changed = [](const auto& a, const auto& b) { return a != b; };
    auto changedNotNull = [](const auto& planned, const auto& before) {
      return planned != before && !planned.IsNull();
    };
    const bool suspend = plan.Suspended.Get();

    const std::vector<SettingCall> calls = {
        {changed(plan.Name, prior.Name), "Error Modifying Server Name",
         [&] { return Put(req, ServerPath(id, "/modify/name"), client::ServerModifyNameRequest{plan.Name.Get()}); },
         Restore(&ServerResourceModel::Name)},
        {changedNotNull(plan.Cores, prior.Cores), "Error Modifying Server CPU Cores",
         [&] { return Put(req, ServerPath(id, "/modify/cpuCores"), client::ServerModifyCPURequest{plan.Cores.Get()}); },
         Restore(&ServerResourceModel::Cores)},
        {changedNotNull(plan.Memory, prior.Memory), "Error Modifying Server Memory",
         [&] {
           return Put(req, ServerPath(id, "/modify/memory"), client::ServerModifyMemoryRequest{plan.Memory.Get()});
         },
         Restore(&ServerResourceModel::Memory)},
        {changedNotNull(plan.Traffic, prior.Traffic), "Error Modifying Server Traffic",
         [&] {
           return Put(req, ServerPath(id, "/modify/traffic"), client::ServerModifyTrafficRequest{plan.Traffic.Get()});
         },
         Restore(&ServerResourceModel::Traffic)},
        {changedNotNull(plan.CPUThrottle, prior.CPUThrottle), "Error Modifying CPU Throttle",
         [&] {
           return Put(req, ServerPath(id, "/modify/cpuThrottle"),
                      client::ServerModifyCPUThrottleRequest{plan.CPUThrottle.Get()});
         },
         Restore(&ServerResourceModel::CPUThrottle)},
        // The endpoint toggles VNC, so one call serves both directions.
        {changedNotNull(plan.VNCEnabled, prior.VNCEnabled), "Error Toggling VNC",
         [&] { return PostEmpty(req, ServerPath(id, "/vnc")); }, Restore(&ServerResourceModel::VNCEnabled)},
        {changedNotNull(plan.Suspended, prior.Suspended),
         suspend ? "Error Suspending Server" : "Error Unsuspending Server",
         [&] { return PostEmpty(req, ServerPath(id, suspend ? "/suspend" : "/unsuspend")); },
         Restore(&ServerResourceModel::Suspended)},
        // Removing the plan from the configuration removes it in the panel.
        {changed(plan.BackupPlanID, prior.BackupPlanID), "Error Modifying Backup Plan",
         [&] {
           int64_t planID = plan.BackupPlanID.IsNull() ? 0 : plan.BackupPlanID.Get();
           return PutEmpty(req, ServerPath(id, "/backups/plan/" + std::to_string(planID)));
         },
         Restore(&ServerResourceModel::BackupPlanID)},
        {changedNotNull(plan.CustomXML, prior.CustomXML), "Error Setting Custom XML",
         [&] { return Post(req, ServerPath(id, "/customXML"), client::ServerCustomXMLRequest{plan.CustomXML.Get()}); },
         Restore(&ServerResourceModel::CustomXML)},
        {changedNotNull(plan.OwnerUserID, prior.OwnerUserID), "Error Changing Server Owner",
         [&] { return PutEmpty(req, ServerPath(id, "/owner/" + std::to_string(plan.OwnerUserID.Get()))); },
         Restore(&ServerResourceModel::OwnerUserID)},
        {changed(plan.PackageID, prior.PackageID), "Error Changing Server Package",
         [&] { return PutEmpty(req, ServerPath(id, "/package/" + std::to_string(plan.PackageID.Get()))); },
         Restore(&ServerResourceModel::PackageID)},
    };
    for (size_t i = 0; i < calls.size(); ++i) {
      if (!calls[i].needed) continue;
      if (Status s = calls[i].call(); !s) {
        resp.diagnostics.AddError(calls[i].failureSummary, s.error().message());
        // Record what was applied: settings whose calls succeeded (and those
        // that need no call) take their planned values, the failed one and
        // those not reached keep their prior ones, so the next apply repeats
        // nothing (a repeated VNC toggle would switch it back).
        ServerResourceModel partial = plan;
        for (size_t j = i; j < calls.size(); ++j) {
          if (calls[j].needed) calls[j].restore(partial, prior);
        }
        resp.diagnostics.Append(resp.state.Set(partial));
        return;
      }
    }
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    ServerResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    auto r = client_->Delete(req.ctx, ServerPath(state.ID.Get(), "?delay=0"));
    if (!r && !IsNotFound(r.error())) resp.diagnostics.AddError("Error Deleting Server", r.error().message());
  }

  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    int64_t id = 0;
    if (!ParseImportID(req.id, "Could not parse server ID ", " as an integer: ", id, resp.diagnostics)) return;
    resp.diagnostics.Append(resp.state.SetAttribute("id", tf::Int64::Known(id)));
  }

 private:
  template <class Req, class Body>
  Status Put(const Req& req, const std::string& path, const Body& body) {
    return Done(client_->Put(req.ctx, path, body));
  }
  template <class Req>
  Status PutEmpty(const Req& req, const std::string& path) {
    return Done(client_->Put(req.ctx, path));
  }
  template <class Req, class Body>
  Status Post(const Req& req, const std::string& path, const Body& body) {
    return Done(client_->Post(req.ctx, path, body));
  }
  template <class Req>
  Status PostEmpty(const Req& req, const std::string& path) {
    return Done(client_->Post(req.ctx, path));
  }
  static Status Done(const Result<std::string>& r) { return r ? Status() : Status(r.error()); }
};

}  // namespace

std::unique_ptr<tf::Resource> NewServerResource() { return std::make_unique<ServerResource>(); }

}  // namespace mq::provider
