// marquellon_user data source: a user by external relation ID.
#include "client/account.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Finds a user by the external relation ID in the config and reports the numeric ID and the other
// details the panel holds. The lookup key and the answer live in one model, which Read decodes,
// checks, completes and stores. Each step that fails adds its diagnostics and ends the read before
// the state is set.
struct UserDataSourceModel {
  tf::String ExtRelationID;
  tf::Int64 ID;
  tf::String Name;
  tf::String Email;
  tf::Bool Enabled;
  tf::String CreatedAt;
  tf::String UpdatedAt;

  [[gnu::cold]] static const auto& Fields() {
    using M = UserDataSourceModel;
    // ext_relation_id is the sole input; the rest are computed, so a configuration cannot set them
    // and Read has to supply each one.
    static const auto fields = tf::Fields(
        tf::Field("ext_relation_id", &M::ExtRelationID, "The external relation ID of the user.")
            .Required()
            .NotEmpty(),
        tf::Field("id", &M::ID, "The numeric ID of the user.").Computed(),
        tf::Field("name", &M::Name, "The user name.").Computed(),
        tf::Field("email", &M::Email, "The user email address.").Computed(),
        tf::Field("enabled", &M::Enabled, "Whether the user is enabled.").Computed(),
        tf::Field("created_at", &M::CreatedAt, "The creation timestamp.").Computed(),
        tf::Field("updated_at", &M::UpdatedAt, "The last update timestamp.").Computed());
    return fields;
  }
};

class UserDataSource final : public DataSourceBase {
 public:
  UserDataSource() : DataSourceBase("_user", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<UserDataSourceModel>("Fetches a Marquellon user by external relation ID.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    UserDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // NotEmpty in the schema cannot judge a value that is still unknown during validation, so the
    // ID is checked again before it goes into a request.
    if (!UsableIdentifier(m.ExtRelationID, "ext_relation_id", resp.diagnostics)) return;
    auto user = client::GetUser(*client_, req.ctx, m.ExtRelationID.Get());
    if (!user) {
      // A user the panel does not know is an error here as well: there is no separate branch for
      // it, unlike in the list of users, which skips such IDs.
      AddCallError(resp.diagnostics, user.error(), {"Error Reading User", ""}, {"Error Parsing User Response", ""});
      return;
    }
    // ext_relation_id stays as configured: the panel may match it ignoring
    // case and answer with its own spelling, which must not read as a change.
    m.ID = tf::Int64::Known(user->ID);
    // These members were empty until now, as the config holds only the lookup key.
    m.Name = tf::String::Known(user->Name);
    m.Email = tf::String::Known(user->Email);
    m.Enabled = tf::Bool::Known(user->Enabled);
    m.CreatedAt = tf::String::Known(user->CreatedAt);
    m.UpdatedAt = tf::String::Known(user->UpdatedAt);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewUserDataSource() { return std::make_unique<UserDataSource>(); }

}  // namespace mq::provider
