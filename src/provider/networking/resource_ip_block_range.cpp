// marquellon_ip_block_range: adds an IPv4 range to an IP block. The panel
// cannot delete ranges, so destroying the resource only forgets it.
#include "client/networking.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct IPBlockRangeResourceModel {
  tf::String ID;
  tf::Int64 IPBlockID;
  tf::String StartIP;
  tf::String EndIP;
  tf::String Gateway;
  tf::String Netmask;

  static auto Fields() {
    using M = IPBlockRangeResourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("ip_block_id", &M::IPBlockID),
                           tf::Field("start_ip", &M::StartIP), tf::Field("end_ip", &M::EndIP),
                           tf::Field("gateway", &M::Gateway), tf::Field("netmask", &M::Netmask));
  }
};

class IPBlockRangeResource final : public ResourceBase {
 public:
  IPBlockRangeResource() : ResourceBase("_ip_block_range", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema(
        "Adds an IPv4 address range to a Marquellon IP block. This is a create-only resource — ranges cannot be "
        "deleted via the API.",
        {
            Attr::String("id", "The identifier of the IP block range.").Computed().UseStateForUnknown(),
            Attr::Int64("ip_block_id", "The ID of the IP block to add the range to.").Required().RequiresReplace(),
            Attr::String("start_ip", "The starting IP address of the range.").Required().RequiresReplace(),
            Attr::String("end_ip", "The ending IP address of the range.").Required().RequiresReplace(),
            Attr::String("gateway", "The gateway address for the range.").Required().RequiresReplace(),
            Attr::String("netmask", "The netmask for the range.").Required().RequiresReplace(),
        });
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    IPBlockRangeResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    const int64_t blockID = plan.IPBlockID.Get();
    client::IPBlockRangeRequest body{plan.StartIP.Get(), plan.EndIP.Get(), plan.Gateway.Get(), plan.Netmask.Get()};
    auto r = client_->Post(req.ctx, "/connectivity/ipblocks/" + std::to_string(blockID) + "/ipv4", body);
    if (!r) {
      resp.diagnostics.AddError("Error Creating IP Block Range", "Could not create IP block range on block " +
                                                                     std::to_string(blockID) + ": " +
                                                                     r.error().message());
      return;
    }
    plan.ID = tf::String::Known(std::to_string(blockID) + "/" + plan.StartIP.Get() + "-" + plan.EndIP.Get());
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    IPBlockRangeResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    resp.diagnostics.Append(resp.state.Set(state));
  }

  // Every attribute forces replacement, so there is never anything to update.
  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {}

  // Ranges cannot be removed from the panel; the range stays there.
  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {}
};

}  // namespace

std::unique_ptr<tf::Resource> NewIPBlockRangeResource() { return std::make_unique<IPBlockRangeResource>(); }

}  // namespace mq::provider
