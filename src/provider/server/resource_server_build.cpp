// marquellon_server_build: sends one build request for an existing server.
// The build is not awaited; destroying the resource leaves the server built.
#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/server/server_operations.h"

namespace mq::provider {
namespace {

// Turns a planned build into a request to the panel and keeps the inputs as state. The model
// carries plan and state through one field table in which every input forces replacement, so a
// changed input leads to a fresh Create and not to Update. Create fills the request body, sends
// it, and stores the plan only once the send has succeeded. Read confirms the server can still be
// looked up and keeps the stored inputs, while ModifyPlan runs during planning and warns ahead of
// a replacement.
struct ServerBuildResourceModel {
  tf::String ID;
  tf::Int64 ServerID;
  tf::String Name;
  tf::Int64 OSID;
  tf::String Hostname;
  tf::Bool VNC;
  tf::Bool Ipv6;
  tf::List<tf::Int64> SSHKeys;
  tf::Bool Email;

  [[gnu::cold]] static const auto& Fields() {
    using M = ServerBuildResourceModel;
    // The three flags default to false, so a plan holds a value for them even when the
    // configuration leaves them out. `hostname` and `ssh_keys` have no default and can be null,
    // which Create has to allow for. A new input needs RequiresReplace as well, because Update
    // sends nothing.
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "The identifier of the server build (same as server_id).")
            .Computed()
            .UseStateForUnknown(),
        tf::Field("server_id", &M::ServerID, "The ID of the server to build.")
            .Required()
            .RequiresReplace()
            .Positive("Invalid Server ID"),
        tf::Field("name", &M::Name, "The name for the server build.").Required().RequiresReplace(),
        tf::Field("osid", &M::OSID, "The operating system ID to install.")
            .Required()
            .RequiresReplace()
            .Positive("Invalid OS ID"),
        tf::Field("hostname", &M::Hostname, "The hostname for the server.").Optional().RequiresReplace(),
        tf::Field("vnc", &M::VNC, "Whether to enable VNC access.")
            .Optional()
            .Computed()
            .Default(tf::Value::Bool(false))
            .RequiresReplace(),
        tf::Field("ipv6", &M::Ipv6, "Whether to enable IPv6.")
            .Optional()
            .Computed()
            .Default(tf::Value::Bool(false))
            .RequiresReplace(),
        tf::Field("ssh_keys", &M::SSHKeys, "List of SSH key IDs to add to the server.").Optional().RequiresReplace(),
        tf::Field("email", &M::Email, "Whether to send a notification email after build.")
            .Optional()
            .Computed()
            .Default(tf::Value::Bool(false))
            .RequiresReplace());
    return fields;
  }
};

class ServerBuildResource final : public ResourceBase, public tf::ResourceWithModifyPlan, public DocumentedPlanning {
 public:
  ServerBuildResource() : ResourceBase("_server_build", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerBuildResourceModel>(
        "Builds a Marquellon server with an operating system. This is a one-time operation — once a server is "
        "built, it stays built.\n\n"
        "Any change of an input replaces the resource, and the replacement sends a new build request, which "
        "reinstalls the server and wipes its disk; the plan of such a replacement warns about it. That includes "
        "a new ID in `ssh_keys`: a `marquellon_ssh_key` that is replaced (say, after it was renamed in the panel, "
        "which its next apply undoes by replacing it) gets a new ID, and the build that names it is planned "
        "again. To keep the installation whatever happens to the keys, ignore them after the first build:\n\n"
        "```terraform\n"
        "lifecycle {\n"
        "  ignore_changes = [ssh_keys]\n"
        "}\n"
        "```");
  }

  // This text and DestroyNote describe what Create and the empty Delete do, so they have to change
  // together with those methods.
  std::string ReplacementNote() const override {
    return "a new build request is sent, which reinstalls the server and wipes its disk (the plan warns); "
           "nothing is sent for the old build.";
  }
  std::string DestroyNote() const override {
    return "nothing is sent to the panel: the server stays built as it is.";
  }

  // A replacement reinstalls the server: the plan says so before the disk
  // is wiped.
  void ModifyPlan(const tf::ModifyPlanRequest& req, tf::ModifyPlanResponse& resp) override {
    // A null state means a first build and a null plan means a destroy; neither reinstalls through
    // a replacement, so both pass without the warning, as does a plan that replaces nothing.
    if (req.state.IsNull() || req.plan.IsNull() || !req.replace) return;
    ServerBuildResourceModel prior;
    resp.diagnostics.Append(req.state.Get(prior));
    if (resp.diagnostics.HasError()) return;
    resp.diagnostics.AddWarning(
        "Server Will Be Reinstalled",
        "Replacing this build sends a new build request for server " + std::to_string(prior.ServerID.Get()) +
            ", which reinstalls its operating system and wipes everything on its disk. If only `ssh_keys` "
            "changed (for example an SSH key was replaced and has a new ID) and the installation should stay, "
            "add `lifecycle { ignore_changes = [ssh_keys] }` to the resource.");
  }

  // Each early return leaves the state unset, so a build that failed to send is not recorded as
  // done.
  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    ServerBuildResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    client::ServerBuildRequest body;
    // These values are read without a check because `name` and `osid` are required and the flags
    // have defaults; `hostname` has neither and is tested first.
    body.Name = plan.Name.Get();
    body.OperatingSystemID = plan.OSID.Get();
    body.VNC = plan.VNC.Get();
    body.Ipv6 = plan.Ipv6.Get();
    body.Email = plan.Email.Get();
    // An empty hostname or key list is left out of the body (the record omits
    // empty values), so the panel keeps its own choice.
    if (plan.Hostname.IsKnown()) body.Hostname = plan.Hostname.Get();
    // Runs before the send, so a problem with the keys stops the build while the server is still
    // untouched.
    if (!AddBuildSSHKeys(plan.SSHKeys, body, resp.diagnostics)) return;

    const int64_t serverID = plan.ServerID.Get();
    if (!SendBuild(*client_, req.ctx, serverID, body, resp.diagnostics)) return;
    // The ID is the server's number as text: server_id 42 gives "42". Two build resources for one
    // server therefore carry the same ID.
    plan.ID = tf::String::Known(std::to_string(serverID));
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    ServerBuildResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    const int64_t serverID = state.ServerID.Get();
    // Only the server is looked up, not the build, since the panel's answer is not compared with
    // the stored inputs.
    auto r = client::CheckServer(*client_, req.ctx, serverID);
    if (!r) {
      const Failure failure{"Error Reading Server", "Could not read server " + std::to_string(serverID) + ": "};
      // ReadFailed settles the response for a failed lookup; returning right after it keeps the
      // old state from being written over that result.
      ReadFailed(req.ctx, *client_, r.error(), failure, failure, resp);
      return;
    }
    // The state goes back unchanged, so a hostname edited in the panel does not show up as a
    // difference and cannot trigger a reinstall.
    resp.diagnostics.Append(resp.state.Set(state));
  }

  // No request is made here: with every input forcing replacement, an in-place update has nothing
  // to tell the panel and just stores the plan.
  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    ServerBuildResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  // A built server stays built: nothing to undo in the panel.
  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {}
};

}  // namespace

std::unique_ptr<tf::Resource> NewServerBuildResource() { return std::make_unique<ServerBuildResource>(); }

}  // namespace mq::provider
