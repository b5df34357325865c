/*
 * Implements the resource that links a user, a group and a profile, with one class serving several
 * resource types. What differs between the types, such as texts, request path, separator and
 * checks, is read from a GroupProfileKind passed to the factory. Create posts the three numbers
 * and composes the identifier from them, and Delete puts the same numbers into the path. Import
 * stores only the numbers, and the Read after it composes the missing identifier. Update never
 * calls the panel, because a change to any of the numbers forces replacement.
 */
#include "provider/self_service/self_service_group_profile.h"

#include "provider/common.h"

namespace mq::provider {
namespace {

// The three numbers are the link itself; ID is derived from them and can be rebuilt at any time.
struct GroupProfileModel {
  tf::String ID;
  tf::Int64 UserID;
  tf::Int64 GroupID;
  tf::Int64 ProfileID;

  // Holds names only; the descriptions depend on the kind and are set in GetSchema, whose
  // attribute names must match these.
  static auto Fields() {
    using M = GroupProfileModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("user_id", &M::UserID),
                           tf::Field("group_id", &M::GroupID), tf::Field("profile_id", &M::ProfileID));
  }

  GroupProfileIDs ids() const { return {UserID.Get(), GroupID.Get(), ProfileID.Get()}; }
  // User 7, group 3 and profile 12 with '-' give "7-3-12". ImportState expects the same order and
  // separator, so an identifier shown in the state can be used for an import.
  tf::String composedID(char separator) const {
    const std::string sep(1, separator);
    return tf::String::Known(std::to_string(UserID.Get()) + sep + std::to_string(GroupID.Get()) + sep +
                             std::to_string(ProfileID.Get()));
  }
};

class GroupProfileResource final : public ResourceBase,
                                   public tf::ResourceWithValidateConfig,
                                   public tf::ResourceWithImportState,
                                   public tf::ResourceWithIdentity {
 public:
  // Keeps a reference to the kind and no copy, so the kind must outlive the resource; an object
  // with static storage does.
  explicit GroupProfileResource(const GroupProfileKind& kind)
      : ResourceBase(kind.typeSuffix, ConfigureDetail::Long), kind_(kind) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema(kind_.description,
                      {
                          Attr::String("id", kind_.idDescription).Computed().UseStateForUnknown(),
                          Attr::Int64("user_id", "The ID of the user.").Required().RequiresReplace(),
                          Attr::Int64("group_id", kind_.groupDescription).Required().RequiresReplace(),
                          Attr::Int64("profile_id", kind_.profileDescription).Required().RequiresReplace(),
                      });
  }

  tf::IdentitySchema GetIdentitySchema() override {
    using tf::Attr;
    // The identity consists of the three numbers and leaves out the composed id, which adds
    // nothing to them.
    return tf::IdentitySchema(0, {Attr::Int64("user_id", "The ID of the user.").Required(),
                                  Attr::Int64("group_id", kind_.groupDescription).Required(),
                                  Attr::Int64("profile_id", kind_.profileDescription).Required()});
  }

  // The import ID is the identifier itself: user, group and profile joined
  // by the type's separator.
  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    const std::string sep(1, kind_.idSeparator);
    const std::string form = "user_id" + sep + "group_id" + sep + "profile_id";
    std::vector<std::string> parts;
    // Exactly three parts are required. The form text shows the user the expected shape, for
    // example user_id/group_id/profile_id.
    if (!SplitImportID(req.id, kind_.idSeparator, 3, form.c_str(), parts, resp.diagnostics)) return;
    static constexpr const char* kNames[] = {"user_id", "group_id", "profile_id"};
    static constexpr const char* kPrefixes[] = {"Could not parse user ID ", "Could not parse group ID ",
                                                "Could not parse profile ID "};
    // parts, kNames and kPrefixes run in parallel, so their order must stay user, group, profile.
    // With '/' as separator, "7/3/12" sets user_id 7, group_id 3 and profile_id 12. The first part
    // that is no integer ends the import with an error.
    for (size_t i = 0; i < 3; ++i) {
      int64_t n = 0;
      if (!ParseImportID(parts[i], kPrefixes[i], " as an integer: ", n, resp.diagnostics)) return;
      resp.diagnostics.Append(resp.state.SetAttribute(kNames[i], tf::Int64::Known(n)));
    }
  }

  void ValidateConfig(const tf::ValidateConfigRequest& req, tf::ValidateConfigResponse& resp) override {
    // Kinds without this check accept zero and negative numbers here.
    if (!kind_.validatesIDs) return;
    GroupProfileModel config;
    resp.diagnostics.Append(req.config.Get(config));
    if (resp.diagnostics.HasError()) return;
    ValidatePositive(config.UserID, "user_id", "Invalid User ID", resp.diagnostics);
    ValidatePositive(config.GroupID, "group_id", "Invalid Group ID", resp.diagnostics);
    ValidatePositive(config.ProfileID, "profile_id", "Invalid Profile ID", resp.diagnostics);
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    GroupProfileModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    const GroupProfileIDs ids = plan.ids();
    // No record of its own: the members in sorted key order, as the panel's
    // other clients send them.
    json::RawJSON body{"{\"groupId\":" + std::to_string(ids.group) + ",\"profileId\":" + std::to_string(ids.profile) +
                       ",\"userId\":" + std::to_string(ids.user) + "}"};
    // The kind's path is used as it is for creating; Delete appends the numbers to the same path.
    auto r = client_->Post(req.ctx, kind_.path, body);
    if (!r) {
      resp.diagnostics.AddError(kind_.createSummary, kind_.createDetail(ids, r.error().message()));
      return;
    }
    plan.ID = plan.composedID(kind_.idSeparator);
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  // Links are not read back: the state stays as it is.
  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    // Does nothing for a state that already has its identifier. A null one means the state comes
    // from an import, which set the three numbers that composedID needs.
    GroupProfileModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError() || !state.ID.IsNull()) return;
    // An import leaves the identifier to be composed.
    state.ID = state.composedID(kind_.idSeparator);
    resp.diagnostics.Append(resp.state.Set(state));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    // Returning here leaves the response state as it was handed in.
    if (!kind_.updateStoresPlan) return;
    GroupProfileModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    GroupProfileModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    const GroupProfileIDs ids = state.ids();
    // The path always uses slashes, whatever the separator of the identifier. User 7, group 3 and
    // profile 12 give the kind's path followed by /7/3/12.
    const std::string path = std::string(kind_.path) + "/" + std::to_string(ids.user) + "/" +
                             std::to_string(ids.group) + "/" + std::to_string(ids.profile);
    auto r = client_->Delete(req.ctx, path);
    if (!r) {
      // Returning without an error lets the destroy succeed for a link that is already gone. Kinds
      // without the flag report it like any other failure.
      if (kind_.deleteToleratesNotFound && IsNotFound(r.error())) return;
      resp.diagnostics.AddError(kind_.deleteSummary, kind_.deleteDetail(ids, r.error().message()));
    }
  }

 private:
  const GroupProfileKind& kind_;
};

}  // namespace

// Nothing is copied from kind, so a temporary must not be passed.
std::unique_ptr<tf::Resource> NewGroupProfileResource(const GroupProfileKind& kind) {
  return std::make_unique<GroupProfileResource>(kind);
}

}  // namespace mq::provider
