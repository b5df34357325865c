/*
 * Creates, reads and deletes SSH keys by numeric ID, decoding the returned key or, for a delete,
 * keeping only the Status.
 */
#include "client/accounts.h"

namespace mq::client {
namespace {

std::string KeyPath(int64_t id) { return "/ssh_keys/" + std::to_string(id); }

}  // namespace

Result<SSHKeyData> GetSSHKey(const Client& c, const Context& ctx, int64_t id) {
  return DecodeData<SSHKeyResponse>(c.Get(ctx, KeyPath(id)));
}

Result<SSHKeyData> CreateSSHKey(const Client& c, const Context& ctx, const SSHKeyCreateRequest& key) {
  return DecodeData<SSHKeyResponse>(c.Post(ctx, "/ssh_keys", key));
}

Status DeleteSSHKey(const Client& c, const Context& ctx, int64_t id) { return Done(c.Delete(ctx, KeyPath(id))); }

}  // namespace mq::client
