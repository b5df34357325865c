// marquellon_user (list): users by their external relation IDs, for
// `terraform query`. The panel finds users only by that ID and offers no
// list of them, so the IDs are the filter; those the panel does not know
// are left out.
#include "client/account.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct UserListResourceModel {
  tf::List<tf::String> ExtRelationIDs;
  [[gnu::cold]] static const auto& Fields() {
    using M = UserListResourceModel;
    static const auto fields = tf::Fields(
        tf::Field("ext_relation_ids", &M::ExtRelationIDs, "The external relation IDs of the users to list.")
            .Required());
    return fields;
  }
};

class UserListResource final : public ListResourceBase {
 public:
  UserListResource() : ListResourceBase("_user", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<UserListResourceModel>(
        "Lists Marquellon users by their external relation IDs, to import them as `marquellon_user`.");
  }

  void List(const tf::ListRequest& req, tf::ListStream& stream, tf::ListResponse& resp) override {
    UserListResourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    for (const auto& ext : m.ExtRelationIDs.Get()) {
      if (!UsableIdentifier(ext, "ext_relation_ids", resp.diagnostics)) return;
      auto user = client::GetUser(*client_, req.ctx, ext.Get());
      if (!user) {
        if (IsNotFound(user.error())) continue;
        AddCallError(resp.diagnostics, user.error(), {"Error Reading User", ""}, {"Error Parsing User Response", ""});
        return;
      }
      // The identity is the ID as the panel stores it (it may lower-case it).
      if (!stream.Send({{{"ext_relation_id", tf::Value::String(user->ExtRelationID)}}, user->Name})) return;
    }
  }
};

}  // namespace

std::unique_ptr<tf::ListResource> NewUserListResource() { return std::make_unique<UserListResource>(); }

}  // namespace mq::provider
