// marquellon_ssh_keys_by_user: every SSH key of one user, disabled ones included.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct SSHKeyByUserItemModel {
  tf::Int64 ID;
  tf::String Name;
  tf::String Type;
  tf::String PublicKey;
  tf::Bool Enabled;
  static auto Fields() {
    using M = SSHKeyByUserItemModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("name", &M::Name), tf::Field("type", &M::Type),
                           tf::Field("public_key", &M::PublicKey), tf::Field("enabled", &M::Enabled));
  }
};

struct SSHKeysByUserDataSourceModel {
  tf::Int64 UserID;
  tf::Int64 Results;
  tf::List<SSHKeyByUserItemModel> SSHKeys;
  static auto Fields() {
    using M = SSHKeysByUserDataSourceModel;
    return std::make_tuple(tf::Field("user_id", &M::UserID), tf::Field("results", &M::Results),
                           tf::Field("ssh_keys", &M::SSHKeys));
  }
};

class SSHKeysByUserDataSource final : public DataSourceBase {
 public:
  SSHKeysByUserDataSource() : DataSourceBase("_ssh_keys_by_user", ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Fetches all SSH keys for a Marquellon user.",
                      {Attr::Int64("user_id", "The user ID to fetch SSH keys for.").Required(), ResultsAttr(),
                       Attr::NestedList("ssh_keys", "List of SSH keys belonging to the user.",
                                        {Attr::Int64("id", "The SSH key ID.").Computed(),
                                         Attr::String("name", "The SSH key name.").Computed(),
                                         Attr::String("type", "The SSH key type.").Computed(),
                                         Attr::String("public_key", "The public key content.").Computed(),
                                         Attr::Bool("enabled", "Whether the SSH key is enabled.").Computed()})
                           .Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    SSHKeysByUserDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    const std::string path =
        "/ssh_keys/user/" + std::to_string(m.UserID.Get()) + "?" + resultsQueryParam(m.Results);
    if (!ReadAllPages<client::SSHKeyListResponse>(
            req.ctx, *client_, path, "Error Reading SSH Keys By User", "Error Parsing SSH Keys Response",
            resp.diagnostics, m.SSHKeys, [](const client::SSHKeyData& k) {
              return SSHKeyByUserItemModel{tf::Int64::Known(k.ID), tf::String::Known(k.Name),
                                           tf::String::Known(k.Type), tf::String::Known(k.PublicKey),
                                           tf::Bool::Known(k.Enabled)};
            })) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewSSHKeysByUserDataSource() { return std::make_unique<SSHKeysByUserDataSource>(); }

}  // namespace mq::provider
