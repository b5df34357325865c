// The pack servers request, shared by the trigger-style resource and the
// action: the same words, the same request, the same errors.
#pragma once

#include <string>
#include <vector>

#include "client/self_service.h"
#include "framework/model.h"

namespace mq::provider {

// suspend, unsuspend, delete.
std::vector<std::string> PackServersActionWords();
inline constexpr const char* kInvalidPackServersActionSummary = "Invalid Pack Servers Action";
inline constexpr const char* kPackServersActionDescription =
    "The action to perform on the pack servers. Must be one of: `suspend`, `unsuspend`, `delete`.";

// Sends the request of `action` for every server of the pack. An action that
// is none of the words (one unknown at validation) is an error on `action`
// and sends nothing; a failed request adds its action's error. Both return
// false.
bool SendPackServersAction(const client::Client& c, const Context& ctx, int64_t pack, const std::string& action,
                           tf::Diagnostics& diags);

}  // namespace mq::provider
