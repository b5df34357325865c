// marquellon_ssh_key data source: one SSH key by ID.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct SSHKeyDataSourceModel {
  tf::Int64 ID;
  tf::String Name;
  tf::String Type;
  tf::String PublicKey;
  tf::Bool Enabled;
  tf::Int64 UserID;
  tf::String CreatedAt;
  tf::String UpdatedAt;
  static auto Fields() {
    using M = SSHKeyDataSourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("name", &M::Name), tf::Field("type", &M::Type),
                           tf::Field("public_key", &M::PublicKey), tf::Field("enabled", &M::Enabled),
                           tf::Field("user_id", &M::UserID), tf::Field("created_at", &M::CreatedAt),
                           tf::Field("updated_at", &M::UpdatedAt));
  }
};

class SSHKeyDataSource final : public DataSourceBase {
 public:
  SSHKeyDataSource() : DataSourceBase("_ssh_key", ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Fetches a single Marquellon SSH key by ID.",
                      {Attr::Int64("id", "The SSH key ID.").Required(),
                       Attr::String("name", "The SSH key name.").Computed(),
                       Attr::String("type", "The SSH key type.").Computed(),
                       Attr::String("public_key", "The public key content.").Computed(),
                       Attr::Bool("enabled", "Whether the SSH key is enabled.").Computed(),
                       Attr::Int64("user_id", "The ID of the user who owns this SSH key.").Computed(),
                       Attr::String("created_at", "The creation timestamp.").Computed(),
                       Attr::String("updated_at", "The last update timestamp.").Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    SSHKeyDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto key = GetRecord<client::SSHKeyResponse>(req.ctx, *client_, "/ssh_keys/" + std::to_string(m.ID.Get()),
                                                 "Error Reading SSH Key", "Error Parsing SSH Key Response",
                                                 resp.diagnostics);
    if (!key) return;
    const auto& d = key->Data;
    m.ID = tf::Int64::Known(d.ID);
    m.Name = tf::String::Known(d.Name);
    m.Type = tf::String::Known(d.Type);
    m.PublicKey = tf::String::Known(d.PublicKey);
    m.Enabled = tf::Bool::Known(d.Enabled);
    m.UserID = tf::Int64::Known(d.UserID);
    m.CreatedAt = tf::String::Known(d.CreatedAt);
    m.UpdatedAt = tf::String::Known(d.UpdatedAt);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewSSHKeyDataSource() { return std::make_unique<SSHKeyDataSource>(); }

}  // namespace mq::provider
