// marquellon_ssh_key data source: one SSH key by ID.
#include "client/account.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Looks up one SSH key by its configured ID and publishes what the panel returns. A single model
// carries the data both ways: Read fills it from the config, overwrites its members from the
// client's answer and writes it to state. The schema is derived from the same model, so a new
// attribute needs a member, an entry in Fields() and an assignment in Read.
struct SSHKeyDataSourceModel {
  tf::Int64 ID;
  tf::String Name;
  tf::String Type;
  tf::String PublicKey;
  tf::Bool Enabled;
  tf::Int64 UserID;
  tf::String CreatedAt;
  tf::String UpdatedAt;

  [[gnu::cold]] static const auto& Fields() {
    using M = SSHKeyDataSourceModel;
    // Built once, on the first call, and kept for the life of the process, so the returned
    // reference stays valid.
    static const auto fields = tf::Fields(
        LookupIDField(&M::ID, "The SSH key ID."), tf::Field("name", &M::Name, "The SSH key name.").Computed(),
        tf::Field("type", &M::Type, "The SSH key type.").Computed(),
        tf::Field("public_key", &M::PublicKey, "The public key content.").Computed(),
        tf::Field("enabled", &M::Enabled, "Whether the SSH key is enabled.").Computed(),
        tf::Field("user_id", &M::UserID, "The ID of the user who owns this SSH key.").Computed(),
        tf::Field("created_at", &M::CreatedAt, "The creation timestamp.").Computed(),
        tf::Field("updated_at", &M::UpdatedAt, "The last update timestamp.").Computed());
    return fields;
  }
};

class SSHKeyDataSource final : public DataSourceBase {
 public:
  SSHKeyDataSource() : DataSourceBase("_ssh_key", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<SSHKeyDataSourceModel>("Fetches a single Marquellon SSH key by ID.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    SSHKeyDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    // A config that did not decode gives no ID to ask for, so no request goes out.
    if (resp.diagnostics.HasError()) return;
    auto key = client::GetSSHKey(*client_, req.ctx, m.ID.Get());
    if (!key) {
      // The first text heads a failed call, the second an answer that could not be parsed; either
      // way no state is set.
      AddCallError(resp.diagnostics, key.error(), {"Error Reading SSH Key", ""},
                   {"Error Parsing SSH Key Response", ""});
      return;
    }
    // The ID too is taken from the answer, not kept from the config.
    m.ID = tf::Int64::Known(key->ID);
    m.Name = tf::String::Known(key->Name);
    m.Type = tf::String::Known(key->Type);
    m.PublicKey = tf::String::Known(key->PublicKey);
    m.Enabled = tf::Bool::Known(key->Enabled);
    m.UserID = tf::Int64::Known(key->UserID);
    m.CreatedAt = tf::String::Known(key->CreatedAt);
    m.UpdatedAt = tf::String::Known(key->UpdatedAt);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewSSHKeyDataSource() { return std::make_unique<SSHKeyDataSource>(); }

}  // namespace mq::provider
