// marquellon_ip_block_range: adds an IPv4 range to an IP block. The panel
// cannot delete ranges, so destroying the resource only forgets it.
#include "client/networking.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Adds a range with a single panel call at create and from then on works from the state alone.
// Create sends the planned values, composes the identifier and stores the plan; Read writes the
// stored state back, and Delete ends in a warning. With every configurable attribute forcing
// replacement, a changed value runs Delete and Create, which leaves both the old and the new range
// in the panel.
struct IPBlockRangeResourceModel {
  tf::String ID;
  tf::Int64 IPBlockID;
  tf::String StartIP;
  tf::String EndIP;
  tf::String Gateway;
  tf::String Netmask;

  [[gnu::cold]] static const auto& Fields() {
    using M = IPBlockRangeResourceModel;
    // The identifier is the one attribute the provider computes. A new configurable attribute
    // needs RequiresReplace too, since Update does nothing and would not send its change to the
    // panel.
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "The identifier of the IP block range.").Computed().UseStateForUnknown(),
        tf::Field("ip_block_id", &M::IPBlockID, "The ID of the IP block to add the range to.")
            .Required()
            .RequiresReplace(),
        tf::Field("start_ip", &M::StartIP, "The starting IP address of the range.").Required().RequiresReplace(),
        tf::Field("end_ip", &M::EndIP, "The ending IP address of the range.").Required().RequiresReplace(),
        tf::Field("gateway", &M::Gateway, "The gateway address for the range.").Required().RequiresReplace(),
        tf::Field("netmask", &M::Netmask, "The netmask for the range.").Required().RequiresReplace());
    return fields;
  }
};

class IPBlockRangeResource final : public ResourceBase, public DocumentedPlanning {
 public:
  IPBlockRangeResource() : ResourceBase("_ip_block_range", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<IPBlockRangeResourceModel>(
        "Adds an IPv4 address range to a Marquellon IP block. This is a create-only resource — ranges cannot be "
        "deleted via the API.\n\n"
        "Destroying the resource (or replacing it) removes nothing from the panel: the range stays in its IP "
        "block, and the destroy ends with a warning saying so. Creating the same range again adds it a second "
        "time.");
  }

  // Told apart from the destroy note because a replacement also sends the add call for the new
  // range.
  std::string ReplacementNote() const override {
    return "the old range stays in the panel (ranges cannot be removed) and the new one is added beside it.";
  }
  std::string DestroyNote() const override {
    return "nothing is sent to the panel and the range stays in its IP block; the destroy warns saying so.";
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    IPBlockRangeResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    const int64_t blockID = plan.IPBlockID.Get();
    // The values go in by position: start, end, gateway, netmask. All four are strings, so a
    // swapped pair would still compile.
    auto r = client::AddIPBlockRange(*client_, req.ctx, blockID,
                                     {plan.StartIP.Get(), plan.EndIP.Get(), plan.Gateway.Get(), plan.Netmask.Get()});
    if (!r) {
      // Returning before the state is set leaves a failed create with no identifier and no stored
      // range.
      resp.diagnostics.AddError("Error Creating IP Block Range", "Could not create IP block range on block " +
                                                                     std::to_string(blockID) + ": " +
                                                                     r.error().message());
      return;
    }
    // Composed from the plan and not from the panel's answer: block 7 with start A and end B gives
    // `7/A-B`. Gateway and netmask are not part of it, so two resources that add the same range to
    // one block share an identifier.
    plan.ID = tf::String::Known(std::to_string(blockID) + "/" + plan.StartIP.Get() + "-" + plan.EndIP.Get());
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    IPBlockRangeResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    // The state goes back as it was read, with no call to the panel, so a refresh does not notice
    // a range changed there.
    resp.diagnostics.Append(resp.state.Set(state));
  }

  // Every attribute forces replacement, so there is never anything to update.
  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {}

  // Ranges cannot be removed from the panel; the range stays there, and the
  // user hears it.
  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    IPBlockRangeResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    // A warning and not an error, so that the destroy still succeeds and the range leaves the
    // state. The state is read just to name the range and its block.
    resp.diagnostics.AddWarning(
        "IP Block Range Left in the Panel",
        "The panel's API cannot remove a range: the range " + state.StartIP.Get() + "-" + state.EndIP.Get() +
            " stays in IP block " + std::to_string(state.IPBlockID.Get()) +
            ". Terraform no longer tracks it; creating the same range again adds it a second time.");
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewIPBlockRangeResource() { return std::make_unique<IPBlockRangeResource>(); }

}  // namespace mq::provider
