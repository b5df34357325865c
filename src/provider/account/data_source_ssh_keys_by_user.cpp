// marquellon_ssh_keys_by_user: every SSH key of one user, disabled ones included.
#include "client/account.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Lists the SSH keys of one user as a nested list attribute. Read takes the user ID and the
// results setting from the config, makes one client call and turns each returned key into an item
// model. The outer model then goes to state with the list filled in. On a failed call Read returns
// before the state is set, so a partial list is never stored.
struct SSHKeyByUserItemModel {
  tf::Int64 ID;
  tf::String Name;
  tf::String Type;
  tf::String PublicKey;
  tf::Bool Enabled;

  [[gnu::cold]] static const auto& Fields() {
    using M = SSHKeyByUserItemModel;
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "The SSH key ID.").Computed(),
        tf::Field("name", &M::Name, "The SSH key name.").Computed(),
        tf::Field("type", &M::Type, "The SSH key type.").Computed(),
        tf::Field("public_key", &M::PublicKey, "The public key content.").Computed(),
        tf::Field("enabled", &M::Enabled, "Whether the SSH key is enabled.").Computed());
    return fields;
  }
};

// The query and its answer share this model: UserID and Results come in with the config, SSHKeys
// is filled by Read.
struct SSHKeysByUserDataSourceModel {
  tf::Int64 UserID;
  tf::Int64 Results;
  tf::List<SSHKeyByUserItemModel> SSHKeys;

  [[gnu::cold]] static const auto& Fields() {
    using M = SSHKeysByUserDataSourceModel;
    static const auto fields = tf::Fields(
        tf::Field("user_id", &M::UserID, "The user ID to fetch SSH keys for.").Required(), ResultsField(&M::Results),
        tf::Field("ssh_keys", &M::SSHKeys, "List of SSH keys belonging to the user.").Computed());
    return fields;
  }
};

class SSHKeysByUserDataSource final : public DataSourceBase {
 public:
  SSHKeysByUserDataSource() : DataSourceBase("_ssh_keys_by_user", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<SSHKeysByUserDataSourceModel>("Fetches all SSH keys for a Marquellon user.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    SSHKeysByUserDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // Results only shapes the request; Read does not trim the list afterwards.
    auto keys = client::ListUserSSHKeys(*client_, req.ctx, m.UserID.Get(), ResultsQueryParam(m.Results));
    // ToList gets the call's result unchecked, along with the texts for a failed call and for an
    // unparsable answer; false means stop here.
    if (!ToList(keys, {"Error Reading SSH Keys By User", ""}, {"Error Parsing SSH Keys Response", ""},
                resp.diagnostics, m.SSHKeys, [](const client::SSHKeyData& k) {
                  // The values are matched by position to ID, Name, Type, PublicKey, Enabled.
                  // Three of them are strings, so reordering the members would still compile but
                  // put values under the wrong attributes.
                  return SSHKeyByUserItemModel{tf::Int64::Known(k.ID), tf::String::Known(k.Name),
                                               tf::String::Known(k.Type), tf::String::Known(k.PublicKey),
                                               tf::Bool::Known(k.Enabled)};
                })) {
      return;
    }
    // Only SSHKeys was handed out to be filled, so user_id and results return to state as
    // configured.
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewSSHKeysByUserDataSource() { return std::make_unique<SSHKeysByUserDataSource>(); }

}  // namespace mq::provider
