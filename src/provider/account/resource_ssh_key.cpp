// marquellon_ssh_key: a user's public key. Keys cannot be edited in the
// panel, so every configurable attribute replaces the key.
#include "client/account.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Creates, reads, imports and deletes one SSH key through the panel client. The numeric ID
// returned by Create is stored in state and is what Read and Delete address the key by. Import
// stores the ID alone and leaves Read to complete the rest. Since the configurable attributes all
// force replacement, Update has nothing to send.
struct SSHKeyResourceModel {
  tf::Int64 ID;
  tf::Int64 UserID;
  tf::String Name;
  tf::String PublicKey;

  [[gnu::cold]] static const auto& Fields() {
    using M = SSHKeyResourceModel;
    // The panel assigns the ID, so it is unknown until Create; afterwards UseStateForUnknown
    // carries the stored one into later plans instead of showing it as unknown.
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "The ID of the SSH key.").Computed().UseStateForUnknown(),
        tf::Field("user_id", &M::UserID, "The ID of the user who owns this SSH key.").Required().RequiresReplace(),
        tf::Field("name", &M::Name, "The name of the SSH key.").Required().RequiresReplace(),
        tf::Field("public_key", &M::PublicKey, "The public key content.").Required().RequiresReplace());
    return fields;
  }
};

// Shared by Create and Read, the two calls whose answer is parsed as a key.
const Failure kParseFailure{"Error Parsing Response", "Could not parse SSH key response: "};

class SSHKeyResource final : public ResourceBase,
                             public tf::ResourceWithImportState,
                             public tf::ResourceWithIdentity {
 public:
  SSHKeyResource() : ResourceBase("_ssh_key", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<SSHKeyResourceModel>("Manages a Marquellon SSH key.");
  }

  // Schema version 0, with the ID as the whole identity; the list resource sends its results under
  // the same "id" name.
  tf::IdentitySchema GetIdentitySchema() override { return tf::IdentityOf<SSHKeyResourceModel>(0, {"id"}); }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    SSHKeyResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    // Matched by position: owner, name, key text. The last two are both strings, so a swap would
    // compile.
    auto key = client::CreateSSHKey(*client_, req.ctx, {plan.UserID.Get(), plan.Name.Get(), plan.PublicKey.Get()});
    if (!key) {
      AddCallError(resp.diagnostics, key.error(), {"Error Creating SSH Key", "Could not create SSH key: "},
                   kParseFailure);
      return;
    }
    // Only the ID is taken from the answer. The other values stay as planned, because Terraform
    // rejects an apply whose result differs from known planned values.
    plan.ID = tf::Int64::Known(key->ID);
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    SSHKeyResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    const int64_t id = state.ID.Get();
    auto key = client::GetSSHKey(*client_, req.ctx, id);
    if (!key) {
      ReadFailed(req.ctx, *client_, key.error(),
                 {"Error Reading SSH Key", "Could not read SSH key " + std::to_string(id) + ": "}, kParseFailure,
                 resp);
      return;
    }
    // Only the name is refreshed: a changed name then plans a replacement
    // that restores the configured one.
    state.Name = tf::String::Known(key->Name);
    // An imported key has only its ID: owner and key text come from the panel.
    if (state.UserID.IsNull()) state.UserID = tf::Int64::Known(key->UserID);
    // A key text already in state is kept even if the panel returns it in another form: public_key
    // forces replacement, so storing a differing text would plan a new key.
    if (state.PublicKey.IsNull()) state.PublicKey = tf::String::Known(key->PublicKey);
    resp.diagnostics.Append(resp.state.Set(state));
  }

  // No request is made: a change to user_id, name or public_key plans a delete and a create
  // instead, so the plan is simply stored.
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
    auto r = client::DeleteSSHKey(*client_, req.ctx, id);
    // The result is passed on unchecked; DeletedUnlessFailed decides whether it counts as an error
    // and reports it with the key's ID in the text.
    DeletedUnlessFailed(req.ctx, *client_, r,
                        {"Error Deleting SSH Key", "Could not delete SSH key " + std::to_string(id) + ": "},
                        resp.diagnostics);
  }

  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    int64_t id = 0;
    // Importing "42" stores id = 42 and leaves user_id and public_key null, which is the sign by
    // which the following Read knows to fill them from the panel. Text that is not an integer
    // stops here with a diagnostic.
    if (!ParseImportID(req.id, "Could not parse SSH key ID ", " as integer: ", id, resp.diagnostics)) return;
    resp.diagnostics.Append(resp.state.SetAttribute("id", tf::Int64::Known(id)));
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewSSHKeyResource() { return std::make_unique<SSHKeyResource>(); }

}  // namespace mq::provider
