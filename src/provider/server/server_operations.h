// The requests of the one-shot server operations, shared by the
// trigger-style resources and the actions that send them: both validate the
// same way, send the same request and report the same errors.
#pragma once

#include <string>
#include <vector>

#include "client/server.h"
#include "framework/model.h"

namespace mq::provider {

// The four power actions, as `action` accepts them.
const std::vector<std::string>& PowerActionWords();
inline constexpr const char* kPowerActionDescription =
    "The power action to perform. Must be one of: `boot`, `shutdown`, `restart`, `poweroff`.";

// POST the power action; on failure adds "Error Performing Server Power
// Action" and returns false.
bool SendPowerAction(const client::Client& c, const Context& ctx, int64_t serverID, const std::string& action,
                     tf::Diagnostics& diags);

// Adds the SSH key IDs to a build request; an unknown ID is an error on its
// path and returns false.
bool AddBuildSSHKeys(const tf::List<tf::Int64>& keys, client::ServerBuildRequest& body, tf::Diagnostics& diags);

// POST the build; on failure adds "Error Building Server" and returns false.
bool SendBuild(const client::Client& c, const Context& ctx, int64_t serverID, const client::ServerBuildRequest& body,
               tf::Diagnostics& diags);

}  // namespace mq::provider
