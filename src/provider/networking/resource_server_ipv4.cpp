// marquellon_server_ipv4: asks the panel for extra IPv4 addresses on a
// server and gives one back on destroy. Which addresses were assigned is
// not tracked: the answers are not read, and the panel's remove call names
// only the server, so a destroy says what stayed.
#include <optional>

#include "client/networking.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Adds `quantity` addresses to a server in one call and takes one back in one call. Create sends
// the count and stores the plan under an identifier built from server and count; Delete sends a
// remove request that carries the server ID alone. The two numbers differ once `quantity` is above
// 1, so ModifyPlan warns ahead of time and Delete warns again afterwards, both with the text of
// KeptAddresses.
struct ServerIPv4ResourceModel {
  tf::String ID;
  tf::Int64 ServerID;
  tf::Int64 Quantity;

  [[gnu::cold]] static const auto& Fields() {
    using M = ServerIPv4ResourceModel;
    // Both configurable attributes force replacement, so a changed count is never applied in place
    // as a difference: going from 2 to 3 destroys the old resource and adds 3 new addresses.
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "Resource identifier.").Computed().UseStateForUnknown(),
        tf::Field("server_id", &M::ServerID,
                  "The ID of the server. Changing this forces a new resource to be created.")
            .Required()
            .RequiresReplace(),
        tf::Field("quantity", &M::Quantity,
                  "The number of IPv4 addresses to add. Defaults to `1`. Changing this forces a new resource to be "
                  "created.")
            .Optional()
            .Computed()
            .Default(tf::Value::Int(1))
            .RequiresReplace());
    return fields;
  }
};

// What a destroy of `quantity` addresses leaves on the server.
std::string KeptAddresses(int64_t serverID, int64_t quantity) {
  // With quantity 4 this reads `3 of the 4`. Both callers come here only with a quantity above 1,
  // so the number left is at least 1.
  return "The panel's remove call names only the server, not an address: destroying this resource sends one "
         "remove request for server " +
         std::to_string(serverID) + ", which takes one IPv4 address off it, so " + std::to_string(quantity - 1) +
         " of the " + std::to_string(quantity) +
         " addresses this resource added stay on the server. Remove them in the panel if they are not wanted.";
}

class ServerIPv4Resource final : public KeptStateResource,
                                 public tf::ResourceWithModifyPlan,
                                 public DocumentedPlanning {
 public:
  ServerIPv4Resource() : KeptStateResource("_server_ipv4", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerIPv4ResourceModel>(
        "Adds IPv4 addresses to a Marquellon server.\n\n"
        "The panel's remove call names only the server: destroying the resource sends one remove request, which "
        "takes one address off the server whatever `quantity` was. With `quantity` above 1 the plan warns, and "
        "the destroy ends with a warning naming how many addresses stayed.");
  }

  std::string ReplacementNote() const override {
    return "the old resource's destroy sends one remove request for its server (one address, whatever its "
           "`quantity`), then the new one adds `quantity` addresses.";
  }
  std::string DestroyNote() const override {
    return "one remove request for the server, which takes one IPv4 address off it; with `quantity` above 1 the "
           "other addresses stay, and the destroy warns saying how many.";
  }

  // Warns where a plan adds or gives back more than one address: the
  // destroy will give back one.
  void ModifyPlan(const tf::ModifyPlanRequest& req, tf::ModifyPlanResponse& resp) override {
    ServerIPv4ResourceModel m;
    // A create has no state and a destroy has no plan; a replacement has both and sets both flags.
    // A plan that keeps the resource sets neither and ends without a warning.
    const bool adding = !req.plan.IsNull() && (req.state.IsNull() || req.replace);
    const bool removing = !req.state.IsNull() && (req.plan.IsNull() || req.replace);
    // Removing is tested first, so a replacement reads the old state: its quantity is the one the
    // coming destroy falls short of. Going from 3 to 1 warns that 2 of the 3 stay.
    if (removing) {
      resp.diagnostics.Append(req.state.Get(m));
    } else if (adding) {
      resp.diagnostics.Append(req.plan.Get(m));
    } else {
      return;
    }
    // The text needs both numbers. During planning either can still be unknown, for example when
    // the server is created in the same run, and then no warning is given.
    if (resp.diagnostics.HasError() || !m.Quantity.IsKnown() || m.Quantity.Get() <= 1 || !m.ServerID.IsKnown())
      return;
    resp.diagnostics.AddAttributeWarning(tf::Path::Root("quantity"), "Destroy Removes One IPv4 Address",
                                         KeptAddresses(m.ServerID.Get(), m.Quantity.Get()));
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    ServerIPv4ResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    const int64_t quantity = plan.Quantity.Get();
    // One address is what the panel adds without a body.
    std::optional<client::ServerIPv4AddRequest> body;
    // Quantity 1 leaves the body empty and quantity 3 sends a body holding 3.
    if (quantity > 1) body = client::ServerIPv4AddRequest{quantity};
    auto r = client::AddServerIPv4(*client_, req.ctx, plan.ServerID.Get(), body);
    if (!r) {
      // No state is set on this path, so a failed add records no addresses.
      resp.diagnostics.AddError("Error adding IPv4 to server", r.error().message());
      return;
    }
    // Server 42 with quantity 3 is composed from `42`, `ipv4` and `3`. No address is in it, so two
    // resources with the same server and quantity get the same identifier.
    plan.ID = tf::String::Known(
        ComposeID({std::to_string(plan.ServerID.Get()), "ipv4", std::to_string(quantity)}, '/'));
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    // A change to either configurable attribute is planned as a replacement, so no ordinary plan
    // leads here.
    UpdateNotSupported("marquellon_server_ipv4", resp);
  }

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    ServerIPv4ResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    auto r = client::RemoveServerIPv4(*client_, req.ctx, state.ServerID.Get());
    // A failed removal returns before the warning below, which is true only once the one address
    // has been given back.
    if (!DeletedUnlessFailed(req.ctx, *client_, r, {"Error removing IPv4 from server", ""}, resp.diagnostics)) return;
    // The count comes from the state, which holds what Create asked for, not from what the server
    // has now.
    if (state.Quantity.Get() > 1) {
      resp.diagnostics.AddWarning("IPv4 Addresses Left on the Server",
                                  KeptAddresses(state.ServerID.Get(), state.Quantity.Get()));
    }
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewServerIPv4Resource() { return std::make_unique<ServerIPv4Resource>(); }

}  // namespace mq::provider
