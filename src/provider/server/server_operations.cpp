/*
 * Sends a server's power and build requests and turns a failed call into a diagnostic, so a caller
 * has just the returned bool to check. For a build, AddBuildSSHKeys fills the body first and
 * SendBuild posts it afterwards.
 */
#include "provider/server/server_operations.h"

#include "support/message_format.h"

namespace mq::provider {

const std::vector<std::string>& PowerActionWords() {
  static const std::vector<std::string> words = {"boot", "shutdown", "restart", "poweroff"};
  return words;
}

bool SendPowerAction(const client::Client& c, const Context& ctx, int64_t serverID, const std::string& action,
                     tf::Diagnostics& diags) {
  // An action that was unknown at validation time arrives here unchecked;
  // the client escapes it into its one path segment (the four valid words
  // are unchanged by it).
  auto r = client::PowerServer(c, ctx, serverID, action);
  if (!r) {
    diags.AddError("Error Performing Server Power Action", "Could not perform power action " +
                                                               message_format::Quote(action) + " on server " +
                                                               std::to_string(serverID) + ": " + r.error().message());
    return false;
  }
  return true;
}

bool AddBuildSSHKeys(const tf::List<tf::Int64>& keys, client::ServerBuildRequest& body, tf::Diagnostics& diags) {
  // A list without a known value counts as no keys: the body stays as it is and the call succeeds.
  if (!keys.IsKnown()) return true;
  const auto& ids = keys.Get();
  // IDs are appended as the loop goes, so after a false return the body may already hold some of
  // them and must not be sent. With 7 followed by an unknown ID, the body holds 7 and the error
  // points at index 1.
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!ids[i].IsKnown()) {
      diags.AddAttributeError(tf::Path::Root("ssh_keys").Index(static_cast<int64_t>(i)), "Invalid SSH Key ID",
                              "Every SSH key ID must be a known number.");
      return false;
    }
    body.SSHKeys.push_back(ids[i].Get());
  }
  return true;
}

bool SendBuild(const client::Client& c, const Context& ctx, int64_t serverID, const client::ServerBuildRequest& body,
               tf::Diagnostics& diags) {
  auto r = client::BuildServer(c, ctx, serverID, body);
  if (!r) {
    diags.AddError("Error Building Server",
                   "Could not build server " + std::to_string(serverID) + ": " + r.error().message());
    return false;
  }
  return true;
}

}  // namespace mq::provider
