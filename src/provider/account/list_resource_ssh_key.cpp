// marquellon_ssh_key (list): one user's SSH keys, for `terraform query`.
#include "client/account.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Streams the SSH keys of one configured user as query results. List decodes the filter, fetches
// the keys in one client call and sends each as an identity plus a display name. The identity
// carries just the key's ID, the attribute that also identifies the managed SSH key resource.
struct SSHKeyListResourceModel {
  tf::Int64 UserID;
  tf::Int64 Results;
  [[gnu::cold]] static const auto& Fields() {
    using M = SSHKeyListResourceModel;
    // Positive turns away a user ID of 0 or below under the given heading, before List would use
    // it.
    static const auto fields = tf::Fields(tf::Field("user_id", &M::UserID, "The user ID whose SSH keys are listed.")
                                              .Required()
                                              .Positive("Invalid User ID"),
                                          ResultsField(&M::Results));
    return fields;
  }
};

class SSHKeyListResource final : public ListResourceBase {
 public:
  SSHKeyListResource() : ListResourceBase("_ssh_key", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<SSHKeyListResourceModel>(
        "Lists the SSH keys of a Marquellon user, to import them as `marquellon_ssh_key`.");
  }

  void List(const tf::ListRequest& req, tf::ListStream& stream, tf::ListResponse& resp) override {
    SSHKeyListResourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto keys = client::ListUserSSHKeys(*client_, req.ctx, m.UserID.Get(), ResultsQueryParam(m.Results));
    // The call is checked before the first Send, so a failure yields diagnostics and no results.
    if (!keys) {
      AddCallError(resp.diagnostics, keys.error(), {"Error Listing SSH Keys", ""},
                   {"Error Parsing SSH Keys Response", ""});
      return;
    }
    for (const auto& k : *keys) {
      // A key with ID 7 named "laptop" goes out as identity id = 7 with "laptop" as its label. A
      // false return from Send ends the listing without an error.
      if (!stream.Send({{{"id", tf::Value::Int(k.ID)}}, k.Name})) return;
    }
  }
};

}  // namespace

std::unique_ptr<tf::ListResource> NewSSHKeyListResource() { return std::make_unique<SSHKeyListResource>(); }

}  // namespace mq::provider
