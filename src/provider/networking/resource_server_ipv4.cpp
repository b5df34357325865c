// marquellon_server_ipv4: asks the panel for extra IPv4 addresses on a
// server and gives them back on destroy. Which addresses were assigned is
// not tracked: the answers are not read.
#include <optional>

#include "client/networking.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct ServerIPv4ResourceModel {
  tf::String ID;
  tf::Int64 ServerID;
  tf::Int64 Quantity;

  [[gnu::cold]] static const auto& Fields() {
    using M = ServerIPv4ResourceModel;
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

class ServerIPv4Resource final : public KeptStateResource {
 public:
  ServerIPv4Resource() : KeptStateResource("_server_ipv4", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerIPv4ResourceModel>("Adds IPv4 addresses to a Marquellon server.");
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    ServerIPv4ResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    const int64_t quantity = plan.Quantity.Get();
    // One address is what the panel adds without a body.
    std::optional<client::ServerIPv4AddRequest> body;
    if (quantity > 1) body = client::ServerIPv4AddRequest{quantity};
    auto r = client::AddServerIPv4(*client_, req.ctx, plan.ServerID.Get(), body);
    if (!r) {
      resp.diagnostics.AddError("Error adding IPv4 to server", r.error().message());
      return;
    }
    plan.ID = tf::String::Known(
        ComposeID({std::to_string(plan.ServerID.Get()), "ipv4", std::to_string(quantity)}, '/'));
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    UpdateNotSupported("marquellon_server_ipv4", resp);
  }

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    ServerIPv4ResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    auto r = client::RemoveServerIPv4(*client_, req.ctx, state.ServerID.Get());
    if (!r && !IsNotFound(r.error()))
      resp.diagnostics.AddError("Error removing IPv4 from server", r.error().message());
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewServerIPv4Resource() { return std::make_unique<ServerIPv4Resource>(); }

}  // namespace mq::provider
