// marquellon_server: provisions a virtual server and applies its adjustable
// settings; every change is made in place.
#include <functional>

#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/server/server_element.h"

namespace mq::provider {
namespace {

// Creates, reads, changes, imports and deletes one server, with a single model for configuration,
// plan and state. Create sends one request and then a separate call for each setting that request
// does not carry; Update compares the plan with the prior state and makes a call for each change.
// Both keep their calls in a SettingCall table that runs in order and stops at the first failure.
// Settings fixed at creation are in CreateOnlySettings: ModifyPlan warns of a change to them, and
// Update refuses it. Import stores only the ID, and Read fills in the rest.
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
  // Separate from UserID, which is the owner named in the create request and cannot change later.
  // A transfer goes through this field.
  tf::Int64 OwnerUserID;

  [[gnu::cold]] static const auto& Fields() {
    using M = ServerResourceModel;
    // UseStateForUnknown carries the stored value into the plan, so an update does not show these
    // attributes as still to be known. The defaults of ipv4 (1) and dry_run (false) are repeated
    // in Read for imported servers; change them in both places.
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "The server ID.").Computed().UseStateForUnknown(),
        tf::Field("uuid", &M::UUID, "The server UUID.").Computed().UseStateForUnknown(),
        tf::Field("hostname", &M::Hostname, "The server hostname.").Computed().UseStateForUnknown(),
        tf::Field("package_id", &M::PackageID, "The package ID for the server.").Required(),
        tf::Field("user_id", &M::UserID, "The user ID who owns the server.").Required(),
        tf::Field("hypervisor_id", &M::HypervisorID, "The hypervisor ID where the server will be created.")
            .Required(),
        tf::Field("ipv4", &M::Ipv4, "Number of IPv4 addresses to assign. Defaults to 1.")
            .Optional()
            .Computed()
            .Default(tf::Value::Int(1)),
        tf::Field("storage", &M::Storage, "Storage size override in GB.").Optional(),
        tf::Field("memory", &M::Memory, "Memory size override in MB.").Optional(),
        tf::Field("cores", &M::Cores, "Number of CPU cores override.").Optional(),
        tf::Field("traffic", &M::Traffic, "Traffic limit override in GB.").Optional(),
        tf::Field("inbound_network_speed", &M::InboundNetworkSpeed, "Inbound network speed override in Mbps.")
            .Optional(),
        tf::Field("outbound_network_speed", &M::OutboundNetworkSpeed, "Outbound network speed override in Mbps.")
            .Optional(),
        tf::Field("storage_profile", &M::StorageProfile, "Storage profile ID.").Optional(),
        tf::Field("network_profile", &M::NetworkProfile, "Network profile ID.").Optional(),
        tf::Field("dry_run", &M::DryRun, "If true, validates the request without creating the server.")
            .Optional()
            .Computed()
            .Default(tf::Value::Bool(false)),
        tf::Field("additional_storage_1", &M::AdditionalStorage1, "Additional storage 1 size in GB.").Optional(),
        tf::Field("additional_storage_1_profile", &M::AdditionalStorage1Profile, "Additional storage 1 profile ID.")
            .Optional(),
        tf::Field("additional_storage_2", &M::AdditionalStorage2, "Additional storage 2 size in GB.").Optional(),
        tf::Field("additional_storage_2_profile", &M::AdditionalStorage2Profile, "Additional storage 2 profile ID.")
            .Optional(),
        tf::Field("name", &M::Name, "The server display name.").Optional().Computed().UseStateForUnknown(),
        tf::Field("cpu_throttle", &M::CPUThrottle, "CPU throttle percentage (0-100).").Optional(),
        tf::Field("vnc_enabled", &M::VNCEnabled, "Whether VNC is enabled on the server.").Optional(),
        tf::Field("suspended", &M::Suspended, "Whether the server is suspended.").Optional(),
        tf::Field("backup_plan_id", &M::BackupPlanID, "Backup plan ID. Set to 0 to remove the backup plan.")
            .Optional(),
        tf::Field("custom_xml", &M::CustomXML, "Custom XML configuration for the server.").Optional(),
        tf::Field("owner_user_id", &M::OwnerUserID, "The user ID to transfer ownership to.").Optional());
    return fields;
  }
};

// Lets the create request tell "not set" from a number: an unset value gives an empty optional,
// while a configured 0 stays 0.
std::optional<int64_t> IfKnown(const tf::Int64& v) {
  return v.IsKnown() ? std::optional<int64_t>(v.Get()) : std::nullopt;
}

// One setting that a call changes, for the ordered checks of Create and
// Update and for knowing which settings were applied when a call fails.
struct SettingCall {
  // Worked out while the table is being built, before the first call is made, so the outcome of
  // one call does not alter which others are due.
  bool needed;
  const char* failureSummary;
  // Create and Update fill this with lambdas that capture their locals by reference, so a table
  // must not outlive the method call that built it.
  std::function<Status()> call;
  // Puts one setting back to its prior value in a state about to be saved. Create has no prior
  // state, passes nullptr and never calls it. In Update each row needs one, since calling an empty
  // std::function throws.
  std::function<void(ServerResourceModel&, const ServerResourceModel&)> restore;  // (state, prior)
};

const Failure kParseFailure{"Error Parsing Server Response", ""};

// Makes the restore function for one member. The member pointer is captured by value, and the
// template lets numbers, flags and texts share the same code.
template <class T>
auto Restore(T ServerResourceModel::*member) {
  return [member](ServerResourceModel& state, const ServerResourceModel& prior) { state.*member = prior.*member; };
}

// Calls Get unchecked, so callers test IsKnown first. There are overloads for numbers and flags
// only; a text setting in the create-only table would need one more.
std::string Text(const tf::Int64& v) { return std::to_string(v.Get()); }
std::string Text(const tf::Bool& v) { return v.Get() ? "true" : "false"; }

// A setting the panel takes only when it creates a server: no call changes
// it afterwards. `wayOn` names what does the job instead, where something does.
struct CreateOnlySetting {
  // Used both as the attribute path of the warning and as the name in the message, so it must be
  // spelled as in the schema.
  const char* attribute;
  // May be empty but not null: CreateOnlyChange looks at its first character to decide whether to
  // add it.
  const char* wayOn;
  // The old and the new value when the plan changes a known value to
  // another known one.
  std::function<std::optional<std::pair<std::string, std::string>>(const ServerResourceModel& prior,
                                                                   const ServerResourceModel& plan)>
      change;
};

// Builds one row of the table. The closure holds its own copy of the member pointer, but the two
// texts are kept as plain pointers, so they must live as long as the row; string literals do.
template <class T>
CreateOnlySetting CreateOnly(const char* attribute, T ServerResourceModel::*member, const char* wayOn = "") {
  return {attribute, wayOn,
          [member](const ServerResourceModel& prior,
                   const ServerResourceModel& plan) -> std::optional<std::pair<std::string, std::string>> {
            const T& before = prior.*member;
            const T& after = plan.*member;
            // Only a known value that turns into a different known value counts. With storage, 50
            // to 80 gives the pair "50" and "80"; null to 80, 50 to null and 50 to 50 give
            // nothing, so adding or dropping such a setting on an existing server passes without a
            // warning or an error.
            if (!before.IsKnown() || !after.IsKnown() || before.Get() == after.Get()) return std::nullopt;
            return std::make_pair(Text(before), Text(after));
          }};
}

// The one list behind both the warning of ModifyPlan and the refusal of Update, so the two cover
// the same attributes. Memory, cores, traffic and package_id are not in it because Update has
// calls for them. The order of the rows is the order of the messages.
const std::vector<CreateOnlySetting>& CreateOnlySettings() {
  using M = ServerResourceModel;
  static const std::vector<CreateOnlySetting> settings = {
      CreateOnly("user_id", &M::UserID, "To move the server to another user, set owner_user_id instead."),
      CreateOnly("hypervisor_id", &M::HypervisorID),
      CreateOnly("ipv4", &M::Ipv4, "To add addresses to this server, use marquellon_server_ipv4."),
      CreateOnly("storage", &M::Storage),
      CreateOnly("inbound_network_speed", &M::InboundNetworkSpeed),
      CreateOnly("outbound_network_speed", &M::OutboundNetworkSpeed),
      CreateOnly("storage_profile", &M::StorageProfile),
      CreateOnly("network_profile", &M::NetworkProfile),
      CreateOnly("dry_run", &M::DryRun),
      CreateOnly("additional_storage_1", &M::AdditionalStorage1),
      CreateOnly("additional_storage_1_profile", &M::AdditionalStorage1Profile),
      CreateOnly("additional_storage_2", &M::AdditionalStorage2),
      CreateOnly("additional_storage_2_profile", &M::AdditionalStorage2Profile),
  };
  return settings;
}

// What to do about one such change, in the words of both the plan's
// warning and the apply's error.
std::string CreateOnlyChange(const CreateOnlySetting& s, const std::pair<std::string, std::string>& values) {
  // For storage going from 50 to 80 this reads: it is 50, the configuration asks for 80, set it
  // back to 50, or replace the server and the new one is created with 80. Hence the old and the
  // new value each appear twice.
  std::string text = std::string("The panel cannot change ") + s.attribute + " on an existing server: it is " +
                     values.first + ", the configuration asks for " + values.second + ". Set it back to " +
                     values.first +
                     ", or replace the server deliberately with -replace=ADDRESS (ADDRESS being this "
                     "server's resource address): the new server is created with " +
                     values.second + ".";
  if (*s.wayOn) text += std::string(" ") + s.wayOn;
  return text;
}

constexpr const char* kCreateOnlyWarning = "Server Setting Cannot Change In Place";

// Declares no data members of its own: each method takes what it needs from its request and shares
// only the client of the base class with the others.
class ServerResource final : public ResourceBase,
                             public tf::ResourceWithImportState,
                             public tf::ResourceWithIdentity,
                             public tf::ResourceWithValidateConfig,
                             public tf::ResourceWithModifyPlan {
 public:
  ServerResource() : ResourceBase("_server", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerResourceModel>("Manages a Marquellon server.");
  }

  // The ID alone identifies a server, under the same key the list resource sends for each server
  // it finds.
  tf::IdentitySchema GetIdentitySchema() override { return tf::IdentityOf<ServerResourceModel>(0, {"id"}); }

  // The limit its description states; the panel would refuse the value
  // only after the server was created.
  void ValidateConfig(const tf::ValidateConfigRequest& req, tf::ValidateConfigResponse& resp) override {
    ServerResourceModel config;
    resp.diagnostics.Append(req.config.Get(config));
    if (resp.diagnostics.HasError()) return;
    // Both ends are allowed: 0 and 100 pass, -1 and 101 do not. A value that is unset or not yet
    // known is skipped, as there is no number to compare.
    if (config.CPUThrottle.IsKnown() && (config.CPUThrottle.Get() < 0 || config.CPUThrottle.Get() > 100)) {
      resp.diagnostics.AddAttributeError(tf::Path::Root("cpu_throttle"), "Invalid Attribute Value",
                                         "Attribute cpu_throttle value must be between 0 and 100, got: " +
                                             Text(config.CPUThrottle));
    }
  }

  // A change the panel cannot make is shown as what it is. Not an error:
  // that would also block -replace, which is one of the ways on.
  void ModifyPlan(const tf::ModifyPlanRequest& req, tf::ModifyPlanResponse& resp) override {
    // Only a server that stays can meet a change it cannot make.
    if (req.state.IsNull() || req.plan.IsNull() || req.replace) return;
    // Both are decoded before the check, so problems in the plan and in the state are reported
    // together.
    ServerResourceModel plan, prior;
    resp.diagnostics.Append(req.plan.Get(plan));
    resp.diagnostics.Append(req.state.Get(prior));
    if (resp.diagnostics.HasError()) return;
    for (const auto& s : CreateOnlySettings()) {
      // The same comparison is made again in Update, where it becomes an error. Here the plan goes
      // on, with one warning placed on each attribute concerned.
      if (auto values = s.change(prior, plan)) {
        resp.diagnostics.AddAttributeWarning(tf::Path::Root(s.attribute), kCreateOnlyWarning,
                                             CreateOnlyChange(s, *values) + " Applying this plan will fail.");
      }
    }
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    ServerResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    client::ServerCreateRequest body;
    // These three are required and read directly. The optional numbers below go through IfKnown,
    // so that an unset one is not sent as a number the user never chose.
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

    auto server = client::CreateServer(*client_, req.ctx, body);
    if (!server) {
      AddCallError(resp.diagnostics, server.error(), {"Error Creating Server", ""}, kParseFailure);
      return;
    }
    // Tested only after the call, because the panel is what checks the request: a refused dry run
    // has already ended with the error above, and an accepted one ends here.
    if (plan.DryRun.IsKnown() && plan.DryRun.Get()) {
      // Nothing exists to record: a state with no server would be created
      // again by every later plan.
      resp.diagnostics.AddError("Server Not Created (Dry Run)",
                                "The panel accepted the request as a dry run (dry_run = true): it checked the "
                                "request and created no server, so nothing was stored in state. To create the "
                                "server, set dry_run = false (or remove it) and apply again.");
      return;
    }
    const client::ServerData& data = *server;
    const int64_t id = data.ID;
    // Has to be taken before FillFromServer, which can put the panel's own name into the plan.
    // Afterwards a name the user chose and one that was filled in would look alike.
    const bool nameConfigured = plan.Name.IsKnown();
    // Has to come before either save below: the ID, the UUID and the hostname are unknown in the
    // plan of a new server, and Terraform does not accept unknown values once an apply is done.
    FillFromServer(data, plan, ServerFill::Unknown);

    // None of these settings is in the create request. A flag leads to a call only when true, so
    // vnc_enabled = false or suspended = false sends nothing, while a cpu_throttle of 0 is sent.
    // The owner is changed only when it differs: user_id 5 with owner_user_id 5 needs no call, 5
    // with 9 needs one. A name equal to the one the panel gave is not sent again.
    const std::vector<SettingCall> calls = {
        {nameConfigured && plan.Name.Get() != data.Name, "Error Setting Server Name",
         [&] { return client::RenameServer(*client_, req.ctx, id, {plan.Name.Get()}); }, nullptr},
        {plan.CPUThrottle.IsKnown(), "Error Setting CPU Throttle",
         [&] { return client::ModifyServerCPUThrottle(*client_, req.ctx, id, {plan.CPUThrottle.Get()}); }, nullptr},
        {plan.VNCEnabled.IsKnown() && plan.VNCEnabled.Get(), "Error Enabling VNC",
         [&] { return client::ToggleServerVNC(*client_, req.ctx, id); }, nullptr},
        {plan.Suspended.IsKnown() && plan.Suspended.Get(), "Error Suspending Server",
         [&] { return client::SuspendServer(*client_, req.ctx, id); }, nullptr},
        {plan.BackupPlanID.IsKnown(), "Error Setting Backup Plan",
         [&] { return client::SetServerBackupPlan(*client_, req.ctx, id, plan.BackupPlanID.Get()); }, nullptr},
        {plan.CustomXML.IsKnown(), "Error Setting Custom XML",
         [&] { return client::SetServerCustomXML(*client_, req.ctx, id, {plan.CustomXML.Get()}); }, nullptr},
        {plan.OwnerUserID.IsKnown() && plan.OwnerUserID.Get() != plan.UserID.Get(), "Error Changing Server Owner",
         [&] { return client::ChangeServerOwner(*client_, req.ctx, id, plan.OwnerUserID.Get()); }, nullptr},
    };
    for (const auto& c : calls) {
      if (!c.needed) continue;
      // The first failure ends Create, so the rows after it are not tried.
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

    // The ID is all the lookup needs, which lets Read work straight after an import, when nothing
    // else is in the state.
    auto server = client::GetServer(*client_, req.ctx, state.ID.Get());
    if (!server) {
      ReadFailed(req.ctx, *client_, server.error(), {"Error Reading Server", ""}, kParseFailure, resp);
      return;
    }
    // Only an imported server has no package in state (it is required):
    // then every size the panel reports is taken, and the package and owner
    // come from the panel, so that a configuration matching the panel plans
    // no change. Otherwise only sizes the configuration manages are
    // refreshed. The create-time inputs of an imported server take their
    // defaults.
    FillFromServer(*server, state, state.PackageID.IsNull() ? ServerFill::Imported : ServerFill::Managed);
    // Only a null is replaced, so a stored 3 stays 3. The values equal the schema's defaults; if
    // they differed, the first plan after an import would show a change, and for these two
    // attributes Update would refuse it.
    if (state.Ipv4.IsNull()) state.Ipv4 = tf::Int64::Known(1);
    if (state.DryRun.IsNull()) state.DryRun = tf::Bool::Known(false);
    resp.diagnostics.Append(resp.state.Set(state));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    ServerResourceModel plan, prior;
    resp.diagnostics.Append(req.plan.Get(plan));
    resp.diagnostics.Append(req.state.Get(prior));
    if (resp.diagnostics.HasError()) return;

    // Nothing is sent while the plan asks for what the panel cannot do: the
    // state keeps its values, so the next plan shows the change again.
    std::string refused;
    // Collects every refused change before reporting, so that one apply shows all of them. The
    // warning of ModifyPlan does not stop an apply, so this check is what holds the calls back.
    for (const auto& s : CreateOnlySettings()) {
      if (auto values = s.change(prior, plan)) refused += "\n\n" + CreateOnlyChange(s, *values);
    }
    if (!refused.empty()) {
      resp.diagnostics.AddError("Cannot Change Server Settings In Place",
                                "No change was sent to the panel and the state keeps its values." + refused);
      return;
    }

    // The panel assigned these three and no call below returns them, so they are carried over from
    // the prior state into what is saved.
    plan.ID = prior.ID;
    plan.UUID = prior.UUID;
    plan.Hostname = prior.Hostname;
    const int64_t id = prior.ID.Get();
    // The two tests differ when a setting is dropped from the configuration. For cores, 4 to 8 and
    // null to 8 count as changed under both; 4 to null counts only under the first. With the
    // second, a dropped setting sends nothing and the panel keeps what it has.
    auto changed = [](const auto& a, const auto& b) { return a != b; };
    auto changedNotNull = [](const auto& planned, const auto& before) {
      return planned != before && !planned.IsNull();
    };
    const bool suspend = plan.Suspended.Get();

    // The rows run from top to bottom. In each one, the test, the call and the restore must
    // concern the same member: a restore of another would save a wrong value after a failure.
    const std::vector<SettingCall> calls = {
        {changed(plan.Name, prior.Name), "Error Modifying Server Name",
         [&] { return client::RenameServer(*client_, req.ctx, id, {plan.Name.Get()}); },
         Restore(&ServerResourceModel::Name)},
        {changedNotNull(plan.Cores, prior.Cores), "Error Modifying Server CPU Cores",
         [&] { return client::ModifyServerCPUCores(*client_, req.ctx, id, {plan.Cores.Get()}); },
         Restore(&ServerResourceModel::Cores)},
        {changedNotNull(plan.Memory, prior.Memory), "Error Modifying Server Memory",
         [&] { return client::ModifyServerMemory(*client_, req.ctx, id, {plan.Memory.Get()}); },
         Restore(&ServerResourceModel::Memory)},
        {changedNotNull(plan.Traffic, prior.Traffic), "Error Modifying Server Traffic",
         [&] { return client::ModifyServerTraffic(*client_, req.ctx, id, {plan.Traffic.Get()}); },
         Restore(&ServerResourceModel::Traffic)},
        {changedNotNull(plan.CPUThrottle, prior.CPUThrottle), "Error Modifying CPU Throttle",
         [&] { return client::ModifyServerCPUThrottle(*client_, req.ctx, id, {plan.CPUThrottle.Get()}); },
         Restore(&ServerResourceModel::CPUThrottle)},
        // The endpoint toggles VNC, so one call serves both directions.
        {changedNotNull(plan.VNCEnabled, prior.VNCEnabled), "Error Toggling VNC",
         [&] { return client::ToggleServerVNC(*client_, req.ctx, id); }, Restore(&ServerResourceModel::VNCEnabled)},
        {changedNotNull(plan.Suspended, prior.Suspended),
         suspend ? "Error Suspending Server" : "Error Unsuspending Server",
         [&] {
           return suspend ? client::SuspendServer(*client_, req.ctx, id)
                          : client::UnsuspendServer(*client_, req.ctx, id);
         },
         Restore(&ServerResourceModel::Suspended)},
        // Removing the plan from the configuration removes it in the panel.
        {changed(plan.BackupPlanID, prior.BackupPlanID), "Error Modifying Backup Plan",
         [&] {
           // This row uses the test that also fires on null, so 3 to null arrives here and sends
           // 0, as does 3 to 0. The state still records what the plan says, null or 0.
           int64_t planID = plan.BackupPlanID.IsNull() ? 0 : plan.BackupPlanID.Get();
           return client::SetServerBackupPlan(*client_, req.ctx, id, planID);
         },
         Restore(&ServerResourceModel::BackupPlanID)},
        {changedNotNull(plan.CustomXML, prior.CustomXML), "Error Setting Custom XML",
         [&] { return client::SetServerCustomXML(*client_, req.ctx, id, {plan.CustomXML.Get()}); },
         Restore(&ServerResourceModel::CustomXML)},
        {changedNotNull(plan.OwnerUserID, prior.OwnerUserID), "Error Changing Server Owner",
         [&] { return client::ChangeServerOwner(*client_, req.ctx, id, plan.OwnerUserID.Get()); },
         Restore(&ServerResourceModel::OwnerUserID)},
        {changed(plan.PackageID, prior.PackageID), "Error Changing Server Package",
         [&] { return client::ChangeServerPackage(*client_, req.ctx, id, plan.PackageID.Get()); },
         Restore(&ServerResourceModel::PackageID)},
    };
    // Counts by index because a failure has to know its position: the restore below starts from
    // it.
    for (size_t i = 0; i < calls.size(); ++i) {
      if (!calls[i].needed) continue;
      if (Status s = calls[i].call(); !s) {
        resp.diagnostics.AddError(calls[i].failureSummary, s.error().message());
        // Record what was applied: settings whose calls succeeded (and those
        // that need no call) take their planned values, the failed one and
        // those not reached keep their prior ones, so the next apply repeats
        // nothing (a repeated VNC toggle would switch it back).
        ServerResourceModel partial = plan;
        // Say the name, the cores and the memory change and the memory call, row 2, fails. The
        // copy starts from the plan, so the new name and cores stay; memory goes back to its prior
        // value, and so does any later row that was due. Rows that were not needed are passed
        // over, as no call was owed for them.
        for (size_t j = i; j < calls.size(); ++j) {
          if (calls[j].needed) calls[j].restore(partial, prior);
        }
        // Saved along with the error, so the next plan shows only what is still left to do.
        resp.diagnostics.Append(resp.state.Set(partial));
        return;
      }
    }
    // Reached once each call that was due has succeeded. A setting dropped from the configuration
    // is saved as null.
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    ServerResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    // The result is not tested here; DeletedUnlessFailed gets it together with the context and the
    // client and settles whether it counts as a failure.
    auto r = client::DeleteServer(*client_, req.ctx, state.ID.Get());
    DeletedUnlessFailed(req.ctx, *client_, r, {"Error Deleting Server", ""}, resp.diagnostics);
  }

  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    // Filled in by ParseImportID. The initial 0 does not reach the state, because a text that
    // fails to parse returns first.
    int64_t id = 0;
    if (!ParseImportID(req.id, "Could not parse server ID ", " as an integer: ", id, resp.diagnostics)) return;
    // Only the ID is set. The package stays null, which is the sign by which Read recognizes an
    // imported server and takes over everything the panel reports.
    resp.diagnostics.Append(resp.state.SetAttribute("id", tf::Int64::Known(id)));
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewServerResource() { return std::make_unique<ServerResource>(); }

}  // namespace mq::provider
