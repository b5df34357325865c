// The two self-service links of a user, a group and a profile (the hourly
// and the resource group profiles). They are built alike; GroupProfileKind
// holds every difference between them, one row per type in its own file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/self_service.h"
#include "provider/common.h"

namespace mq::provider {

struct GroupProfileIDs {
  int64_t user;
  int64_t group;
  int64_t profile;
};

struct GroupProfileKind {
  const char* typeSuffix;
  const char* description;
  const char* idDescription;
  const char* groupDescription;
  const char* profileDescription;
  Status (*create)(const client::Client&, const Context&, const client::GroupProfileRequest&);
  Status (*remove)(const client::Client&, const Context&, int64_t user, int64_t group, int64_t profile);
  char idSeparator;
  const char* createSummary;
  std::string (*createDetail)(const GroupProfileIDs&, const std::string& error);
  const char* deleteSummary;
  std::string (*deleteDetail)(const GroupProfileIDs&, const std::string& error);
  bool deleteToleratesNotFound;  // a link already gone counts as deleted
  bool validatesIDs;             // the three "must be a positive integer" checks
  // Update stores the plan, or leaves the prior state. Every attribute forces
  // replacement, so both end in the same state.
  bool updateStoresPlan;
};

template <const GroupProfileKind& K>
struct GroupProfileModel {
  tf::String ID;
  tf::Int64 UserID;
  tf::Int64 GroupID;
  tf::Int64 ProfileID;

  [[gnu::cold]] static const auto& Fields() {
    using M = GroupProfileModel;
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, K.idDescription).Computed().UseStateForUnknown(),
        Checked(tf::Field("user_id", &M::UserID, "The ID of the user.").Required().RequiresReplace(),
                "Invalid User ID"),
        Checked(tf::Field("group_id", &M::GroupID, K.groupDescription).Required().RequiresReplace(),
                "Invalid Group ID"),
        Checked(tf::Field("profile_id", &M::ProfileID, K.profileDescription).Required().RequiresReplace(),
                "Invalid Profile ID"));
    return fields;
  }

  GroupProfileIDs ids() const { return {UserID.Get(), GroupID.Get(), ProfileID.Get()}; }
  tf::String ComposedID() const {
    const std::string sep(1, K.idSeparator);
    return tf::String::Known(std::to_string(UserID.Get()) + sep + std::to_string(GroupID.Get()) + sep +
                             std::to_string(ProfileID.Get()));
  }

 private:
  // An ID row with the kind's "must be a positive integer" check, if it has one.
  template <class Def>
  static Def Checked(Def def, const char* summary) {
    if (!K.validatesIDs) return def;
    return std::move(def).Positive(summary);
  }
};

template <const GroupProfileKind& K>
class GroupProfileResource final : public ResourceBase,
                                   public tf::ResourceWithImportState,
                                   public tf::ResourceWithIdentity {
 public:
  using Model = GroupProfileModel<K>;

  GroupProfileResource() : ResourceBase(K.typeSuffix, ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override { return tf::SchemaOf<Model>(K.description); }

  tf::IdentitySchema GetIdentitySchema() override {
    return tf::IdentityOf<Model>(0, {"user_id", "group_id", "profile_id"});
  }

  // The import ID is the identifier itself: user, group and profile joined
  // by the type's separator.
  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    ImportComposite(req.id, K.idSeparator,
                    {{"user_id", "Could not parse user ID "},
                     {"group_id", "Could not parse group ID "},
                     {"profile_id", "Could not parse profile ID "}},
                    resp);
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    Model plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    const GroupProfileIDs ids = plan.ids();
    auto r = K.create(*client_, req.ctx, {ids.group, ids.profile, ids.user});
    if (!r) {
      resp.diagnostics.AddError(K.createSummary, K.createDetail(ids, r.error().message()));
      return;
    }
    plan.ID = plan.ComposedID();
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  // Links are not read back: the state stays as it is.
  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    Model state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError() || !state.ID.IsNull()) return;
    // An import leaves the identifier to be composed.
    state.ID = state.ComposedID();
    resp.diagnostics.Append(resp.state.Set(state));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    if (!K.updateStoresPlan) return;
    Model plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    Model state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    const GroupProfileIDs ids = state.ids();
    auto r = K.remove(*client_, req.ctx, ids.user, ids.group, ids.profile);
    if (!r) {
      std::optional<Error> failure = r.error();
      if (K.deleteToleratesNotFound) failure = FailureUnlessGone(req.ctx, *client_, r.error());
      if (!failure) return;
      resp.diagnostics.AddError(K.deleteSummary, K.deleteDetail(ids, failure->message()));
    }
  }
};

}  // namespace mq::provider
