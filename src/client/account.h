// The accounts family of the panel's API: users (addressed by their external relation ID), SSH keys and tokens.
// Its records (structs bound to their JSON keys once; "Optional" fields are
// std::optional, sent only when set; kOmitEmpty fields are left out when
// zero, empty or false) and one typed call per operation, which sends the
// request and returns the decoded record.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "client/records.h"

namespace mq::client {

struct UserData {
  int64_t ID = 0;
  std::string Name;
  std::string Email;
  std::string ExtRelationID;
  bool Enabled = false;
  std::string CreatedAt;
  std::string UpdatedAt;
};
MQ_JSON_RECORD(UserData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("name", Name), MQ_JSON_FIELD("email", Email),
               MQ_JSON_FIELD("extRelationId", ExtRelationID), MQ_JSON_FIELD("enabled", Enabled),
               MQ_JSON_FIELD("created", CreatedAt), MQ_JSON_FIELD("updated", UpdatedAt))

struct UserCreateRequest {
  std::string Name;
  std::string Email;
  std::string ExtRelationID;
};
MQ_JSON_RECORD(UserCreateRequest, MQ_JSON_FIELD("name", Name), MQ_JSON_FIELD("email", Email),
               MQ_JSON_FIELD("extRelationId", ExtRelationID))

struct UserModifyRequest {
  std::string Name;
  std::string Email;
};
MQ_JSON_RECORD(UserModifyRequest, MQ_JSON_FIELD("name", Name, ::mq::json::kOmitEmpty),
               MQ_JSON_FIELD("email", Email, ::mq::json::kOmitEmpty))

struct SSHKeyData {
  int64_t ID = 0;
  std::string Name;
  std::string Type;
  std::string PublicKey;
  bool Enabled = false;
  int64_t UserID = 0;
  std::string CreatedAt;
  std::string UpdatedAt;
};
MQ_JSON_RECORD(SSHKeyData, MQ_JSON_FIELD("id", ID), MQ_JSON_FIELD("name", Name), MQ_JSON_FIELD("type", Type),
               MQ_JSON_FIELD("publicKey", PublicKey), MQ_JSON_FIELD("enabled", Enabled),
               MQ_JSON_FIELD("userId", UserID), MQ_JSON_FIELD("created", CreatedAt),
               MQ_JSON_FIELD("updated", UpdatedAt))

struct SSHKeyCreateRequest {
  int64_t UserID = 0;
  std::string Name;
  std::string PublicKey;
};
MQ_JSON_RECORD(SSHKeyCreateRequest, MQ_JSON_FIELD("userId", UserID), MQ_JSON_FIELD("name", Name),
               MQ_JSON_FIELD("publicKey", PublicKey))

struct AuthTokenData {
  std::string Token;
  std::string URL;
};
MQ_JSON_RECORD(AuthTokenData, MQ_JSON_FIELD("token", Token), MQ_JSON_FIELD("url", URL))

struct SSHKeyResponse {
  SSHKeyData Data;
};
MQ_JSON_RECORD(SSHKeyResponse, MQ_JSON_FIELD("data", Data))

struct SSHKeyListResponse {
  std::vector<SSHKeyData> Data;
};
MQ_JSON_RECORD(SSHKeyListResponse, MQ_JSON_FIELD("data", Data))

struct UserResponse {
  UserData Data;
};
MQ_JSON_RECORD(UserResponse, MQ_JSON_FIELD("data", Data))

struct AuthTokenResponse {
  AuthTokenData Data;
};
MQ_JSON_RECORD(AuthTokenResponse, MQ_JSON_FIELD("data", Data))

// ---------------------------------------------------------------- calls
//
// Users are addressed by their external relation ID, which each call
// escapes as one path segment; it must not be empty (the provider refuses
// an empty one before calling).

// GET /ssh_keys/{id}.
Result<SSHKeyData> GetSSHKey(const Client& c, const Context& ctx, int64_t id);
// POST /ssh_keys.
Result<SSHKeyData> CreateSSHKey(const Client& c, const Context& ctx, const SSHKeyCreateRequest& key);
// DELETE /ssh_keys/{id}.
Status DeleteSSHKey(const Client& c, const Context& ctx, int64_t id);
// GET /ssh_keys/user/{userId}?{query}, every page.
Result<std::vector<SSHKeyData>> ListUserSSHKeys(const Client& c, const Context& ctx, int64_t userID,
                                                std::string_view query);

// GET /users/{extRelationId}/byExtRelation.
Result<UserData> GetUser(const Client& c, const Context& ctx, std::string_view extRelationID);
// POST /users.
Result<UserData> CreateUser(const Client& c, const Context& ctx, const UserCreateRequest& user);
// PUT /users/{extRelationId}/byExtRelation.
Result<UserData> ModifyUser(const Client& c, const Context& ctx, std::string_view extRelationID,
                            const UserModifyRequest& user);
// DELETE /users/{extRelationId}/byExtRelation.
Status DeleteUser(const Client& c, const Context& ctx, std::string_view extRelationID);
// POST /users/{extRelationId}/byExtRelation/resetPassword. The answer (which
// may hold the new password) is not read.
Status ResetUserPassword(const Client& c, const Context& ctx, std::string_view extRelationID);

// The token calls below accept any successful answer: one that is not a
// token (a 204, another body) gives nothing rather than an error.

// POST /users/{extRelationId}/authenticationTokens.
Result<std::optional<AuthTokenData>> GenerateUserAuthToken(const Client& c, const Context& ctx,
                                                           std::string_view extRelationID);
// POST /users/{extRelationId}/serverAuthenticationTokens/{serverId}.
Result<std::optional<AuthTokenData>> GenerateUserServerAuthToken(const Client& c, const Context& ctx,
                                                                 std::string_view extRelationID, int64_t serverID);

}  // namespace mq::client
