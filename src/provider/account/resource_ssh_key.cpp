// marquellon_ssh_key: a user's public key. Keys cannot be edited in the
// panel, so every configurable attribute replaces the key.
#include "client/records.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct SSHKeyResourceModel {
  tf::Int64 ID;
  tf::Int64 UserID;
  tf::String Name;
  tf::String PublicKey;

  static constexpr auto Fields() {
    using M = SSHKeyResourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("user_id", &M::UserID), tf::Field("name", &M::Name),
                           tf::Field("public_key", &M::PublicKey));
  }
};

std::string KeyPath(int64_t id) { return "/ssh_keys/" + std::to_string(id); }

class SSHKeyResource final : public ResourceBase, public tf::ResourceWithImportState, public tf::ResourceWithIdentity {
 public:
  SSHKeyResource() : ResourceBase("_ssh_key", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema(
        "Manages a Marquellon SSH key.",
        {
            Attr::Int64("id", "The ID of the SSH key.").Computed().UseStateForUnknown(),
            Attr::Int64("user_id", "The ID of the user who owns this SSH key.").Required().RequiresReplace(),
            Attr::String("name", "The name of the SSH key.").Required().RequiresReplace(),
            Attr::String("public_key", "The public key content.").Required().RequiresReplace(),
        });
  }

  tf::IdentitySchema GetIdentitySchema() override {
    return tf::IdentitySchema(0, {tf::Attr::Int64("id", "The ID of the SSH key.").Required()});
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    SSHKeyResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    client::SSHKeyCreateRequest body{plan.UserID.Get(), plan.Name.Get(), plan.PublicKey.Get()};
    auto created = client_->Post(req.ctx, "/ssh_keys", body);
    if (!created) {
      resp.diagnostics.AddError("Error Creating SSH Key", "Could not create SSH key: " + created.error().message());
      return;
    }
    auto key = json::Decode<client::SSHKeyResponse>(*created);
    if (!key) {
      resp.diagnostics.AddError("Error Parsing Response", "Could not parse SSH key response: " + key.error().message());
      return;
    }
    plan.ID = tf::Int64::Known(key->Data.ID);
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    SSHKeyResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    const int64_t id = state.ID.Get();
    auto body = client_->Get(req.ctx, KeyPath(id));
    if (!body) {
      if (IsNotFound(body.error())) {
        resp.state.RemoveResource();
        return;
      }
      resp.diagnostics.AddError("Error Reading SSH Key",
                                "Could not read SSH key " + std::to_string(id) + ": " + body.error().message());
      return;
    }
    auto key = json::Decode<client::SSHKeyResponse>(*body);
    if (!key) {
      resp.diagnostics.AddError("Error Parsing Response", "Could not parse SSH key response: " + key.error().message());
      return;
    }
    // Only the name is refreshed: a changed name then plans a replacement
    // that restores the configured one.
    state.Name = tf::String::Known(key->Data.Name);
    // An imported key has only its ID: owner and key text come from the panel.
    if (state.UserID.IsNull()) state.UserID = tf::Int64::Known(key->Data.UserID);
    if (state.PublicKey.IsNull()) state.PublicKey = tf::String::Known(key->Data.PublicKey);
    resp.diagnostics.Append(resp.state.Set(state));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    SSHKeyResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    SSHKeyResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    const int64_t id = state.ID.Get();
    auto r = client_->Delete(req.ctx, KeyPath(id));
    if (!r && !IsNotFound(r.error())) {
      resp.diagnostics.AddError("Error Deleting SSH Key",
                                "Could not delete SSH key " + std::to_string(id) + ": " + r.error().message());
    }
  }

  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    int64_t id = 0;
    if (!ParseImportID(req.id, "Could not parse SSH key ID ", " as integer: ", id, resp.diagnostics)) return;
    resp.diagnostics.Append(resp.state.SetAttribute("id", tf::Int64::Known(id)));
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewSSHKeyResource() { return std::make_unique<SSHKeyResource>(); }

}  // namespace mq::provider
