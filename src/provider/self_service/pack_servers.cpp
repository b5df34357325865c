/*
 * Turns an action word into a request for a whole resource pack by way of one table of words,
 * client calls and error summaries. The same table gives the list of valid words, so validation
 * and sending accept the same ones.
 */
#include "provider/self_service/pack_servers.h"

#include "support/message_format.h"

namespace mq::provider {
namespace {

// The detail of a failure reads "Could not <action> servers for resource
// pack <id>: <error>".
struct PackServersAction {
  const char* action;
  Status (*call)(const client::Client&, const Context&, int64_t pack);
  const char* summary;
};

// A new row makes its word valid everywhere the table is used. The error text in
// SendPackServersAction and the description in the header spell the words out and need the same
// change.
constexpr PackServersAction kActions[] = {
    {"suspend", &client::SuspendResourcePackServers, "Error Suspending Pack Servers"},
    {"unsuspend", &client::UnsuspendResourcePackServers, "Error Unsuspending Pack Servers"},
    {"delete", &client::DeleteResourcePackServers, "Error Deleting Pack Servers"},
};

}  // namespace

std::vector<std::string> PackServersActionWords() {
  std::vector<std::string> words;
  for (const auto& a : kActions) words.emplace_back(a.action);
  return words;
}

bool SendPackServersAction(const client::Client& c, const Context& ctx, int64_t pack, const std::string& action,
                           tf::Diagnostics& diags) {
  // Stays null when no row matches. The comparison is exact, so "Suspend" is refused.
  const PackServersAction* a = nullptr;
  for (const auto& candidate : kActions) {
    if (action == candidate.action) a = &candidate;
  }
  if (a == nullptr) {
    diags.AddAttributeError(tf::Path::Root("action"), kInvalidPackServersActionSummary,
                            "action must be one of: suspend, unsuspend, delete. Got: " +
                                message_format::Quote(action));
    return false;
  }
  // One call covers the pack; the servers are not visited one by one here.
  auto r = a->call(c, ctx, pack);
  if (!r) {
    diags.AddError(a->summary, std::string("Could not ") + a->action + " servers for resource pack " +
                                   std::to_string(pack) + ": " + r.error().message());
    return false;
  }
  return true;
}

}  // namespace mq::provider
