// marquellon_self_service_resource_pack (list): resource packs by their IDs,
// for `terraform query`. The panel reads packs one by one and offers no list
// of them, so the IDs are the filter; those the panel does not know are left
// out.
#include "client/self_service.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct SelfServiceResourcePackListResourceModel {
  tf::List<tf::Int64> IDs;
  [[gnu::cold]] static const auto& Fields() {
    using M = SelfServiceResourcePackListResourceModel;
    static const auto fields = tf::Fields(
        tf::Field("ids", &M::IDs, "The IDs of the resource packs to list.").Required());
    return fields;
  }
};

class SelfServiceResourcePackListResource final : public ListResourceBase {
 public:
  SelfServiceResourcePackListResource()
      : ListResourceBase("_self_service_resource_pack", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<SelfServiceResourcePackListResourceModel>(
        "Lists self-service resource packs by their IDs, to import them as `marquellon_self_service_resource_pack`.");
  }

  void List(const tf::ListRequest& req, tf::ListStream& stream, tf::ListResponse& resp) override {
    SelfServiceResourcePackListResourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    for (const auto& id : m.IDs.Get()) {
      if (!id.IsKnown()) continue;
      auto pack = client::GetSelfServiceResourcePack(*client_, req.ctx, id.Get());
      if (!pack) {
        if (IsNotFound(pack.error())) continue;
        AddCallError(resp.diagnostics, pack.error(),
                     {"Error Reading Resource Pack",
                      "Could not read resource pack " + std::to_string(id.Get()) + ": "},
                     {"Error Parsing Response", "Could not parse resource pack response: "});
        return;
      }
      if (!stream.Send({{{"id", tf::Value::Int(pack->ID)}}, pack->Name})) return;
    }
  }
};

}  // namespace

std::unique_ptr<tf::ListResource> NewSelfServiceResourcePackListResource() {
  return std::make_unique<SelfServiceResourcePackListResource>();
}

}  // namespace mq::provider
