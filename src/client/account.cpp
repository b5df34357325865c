/*
 * Turns each user, SSH key and token operation into a request through the caller's Client and
 * keeps no state between calls. Small helpers build the paths, and the answer then takes one of
 * three ways out. DecodeData unwraps the record under "data", Done reduces the answer to a Status,
 * and TokenIfAny tolerates a body that is not a token.
 */
#include "client/account.h"

namespace mq::client {
namespace {

std::string KeyPath(int64_t id) { return "/ssh_keys/" + std::to_string(id); }

// The root of one user's calls.
std::string UserRoot(std::string_view extRelationID) { return "/users/" + PathSegment(extRelationID); }

// Extends UserRoot, so "42" gives "/users/42/byExtRelation". The token calls start from UserRoot
// instead, because their paths lack this suffix.
std::string UserPath(std::string_view extRelationID) { return UserRoot(extRelationID) + "/byExtRelation"; }

// A token when the answer is one, nothing when it does not decode; a failed
// request stays an error.
Result<std::optional<AuthTokenData>> TokenIfAny(const Result<std::string>& body) {
  // Must come before the decode: a failed request has no body to read, and its error must not turn
  // into "no token".
  if (!body) return body.error();
  auto token = json::Decode<AuthTokenResponse>(*body);
  // Success with an empty optional; the decode error is dropped. Callers therefore check the
  // Result first and the optional second.
  if (!token) return std::optional<AuthTokenData>();
  return std::optional<AuthTokenData>(std::move(token->Data));
}

}  // namespace

Result<SSHKeyData> GetSSHKey(const Client& c, const Context& ctx, int64_t id) {
  return DecodeData<SSHKeyResponse>(c.Get(ctx, KeyPath(id)));
}

Result<SSHKeyData> CreateSSHKey(const Client& c, const Context& ctx, const SSHKeyCreateRequest& key) {
  return DecodeData<SSHKeyResponse>(c.Post(ctx, "/ssh_keys", key));
}

Status DeleteSSHKey(const Client& c, const Context& ctx, int64_t id) { return Done(c.Delete(ctx, KeyPath(id))); }

Result<std::vector<SSHKeyData>> ListUserSSHKeys(const Client& c, const Context& ctx, int64_t userID,
                                                std::string_view query) {
  // The query joins the path before paging starts, so GetAllPages merges the pages of the filtered
  // list.
  return DecodeData<SSHKeyListResponse>(
      c.GetAllPages(ctx, WithQuery("/ssh_keys/user/" + std::to_string(userID), query)));
}

Result<UserData> GetUser(const Client& c, const Context& ctx, std::string_view extRelationID) {
  return DecodeData<UserResponse>(c.Get(ctx, UserPath(extRelationID)));
}

// The external relation ID travels in the body here; the other user calls put it in the path.
Result<UserData> CreateUser(const Client& c, const Context& ctx, const UserCreateRequest& user) {
  return DecodeData<UserResponse>(c.Post(ctx, "/users", user));
}

Result<UserData> ModifyUser(const Client& c, const Context& ctx, std::string_view extRelationID,
                            const UserModifyRequest& user) {
  // Empty fields are left out of the body: Name "Ann" with an empty Email sends only the name.
  // This call therefore cannot blank a field.
  return DecodeData<UserResponse>(c.Put(ctx, UserPath(extRelationID), user));
}

Status DeleteUser(const Client& c, const Context& ctx, std::string_view extRelationID) {
  return Done(c.Delete(ctx, UserPath(extRelationID)));
}

Status ResetUserPassword(const Client& c, const Context& ctx, std::string_view extRelationID) {
  return Done(c.Post(ctx, UserPath(extRelationID) + "/resetPassword"));
}

Result<std::optional<AuthTokenData>> GenerateUserAuthToken(const Client& c, const Context& ctx,
                                                           std::string_view extRelationID) {
  return TokenIfAny(c.Post(ctx, UserRoot(extRelationID) + "/authenticationTokens"));
}

Result<std::optional<AuthTokenData>> GenerateUserServerAuthToken(const Client& c, const Context& ctx,
                                                                 std::string_view extRelationID, int64_t serverID) {
  return TokenIfAny(c.Post(ctx, UserRoot(extRelationID) + "/serverAuthenticationTokens/" + std::to_string(serverID)));
}

}  // namespace mq::client
