// marquellon_user data source: a user by external relation ID.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct UserDataSourceModel {
  tf::String ExtRelationID;
  tf::Int64 ID;
  tf::String Name;
  tf::String Email;
  tf::Bool Enabled;
  tf::String CreatedAt;
  tf::String UpdatedAt;
  static auto Fields() {
    using M = UserDataSourceModel;
    return std::make_tuple(tf::Field("ext_relation_id", &M::ExtRelationID), tf::Field("id", &M::ID),
                           tf::Field("name", &M::Name), tf::Field("email", &M::Email),
                           tf::Field("enabled", &M::Enabled), tf::Field("created_at", &M::CreatedAt),
                           tf::Field("updated_at", &M::UpdatedAt));
  }
};

class UserDataSource final : public DataSourceBase {
 public:
  UserDataSource() : DataSourceBase("_user", ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Fetches a Marquellon user by external relation ID.",
                      {Attr::String("ext_relation_id", "The external relation ID of the user.").Required().NotEmpty(),
                       Attr::Int64("id", "The numeric ID of the user.").Computed(),
                       Attr::String("name", "The user name.").Computed(),
                       Attr::String("email", "The user email address.").Computed(),
                       Attr::Bool("enabled", "Whether the user is enabled.").Computed(),
                       Attr::String("created_at", "The creation timestamp.").Computed(),
                       Attr::String("updated_at", "The last update timestamp.").Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    UserDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto segment = IdentifierSegment(m.ExtRelationID, "ext_relation_id", resp.diagnostics);
    if (!segment) return;
    auto user = GetRecord<client::UserResponse>(req.ctx, *client_, "/users/" + *segment + "/byExtRelation",
                                                "Error Reading User", "Error Parsing User Response", resp.diagnostics);
    if (!user) return;
    // ext_relation_id stays as configured: the panel may match it ignoring
    // case and answer with its own spelling, which must not read as a change.
    const auto& d = user->Data;
    m.ID = tf::Int64::Known(d.ID);
    m.Name = tf::String::Known(d.Name);
    m.Email = tf::String::Known(d.Email);
    m.Enabled = tf::Bool::Known(d.Enabled);
    m.CreatedAt = tf::String::Known(d.CreatedAt);
    m.UpdatedAt = tf::String::Known(d.UpdatedAt);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewUserDataSource() { return std::make_unique<UserDataSource>(); }

}  // namespace mq::provider
