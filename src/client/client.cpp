/*
 * Builds the client, works out its API root on demand and checks that the root answers. New only
 * rejects empty values and stores the settings; Resolve, run on first use, normalises and parses
 * the endpoint once. ConfirmAPIBase sends one small request and keeps a lasting verdict. The root
 * and the verdict sit in Private behind a once_flag and a mutex, which lets const methods share
 * them between threads.
 */
#include "client/client.h"

#include "client/client_internal.h"

namespace mq::client {

Client::Client(std::string token, std::unique_ptr<Private> p) : Token(std::move(token)), p_(std::move(p)) {}

// Defined here because unique_ptr needs the complete Private type to delete it.
Client::~Client() = default;

void Client::Private::Resolve() {
  std::call_once(resolved, [this] {
    // For this client baseURL, base and baseError all stay empty.
    if (unconfigured) return;
    baseURL = NormalizeEndpoint(endpoint);
    auto parsed = ParsedURL::Parse(baseURL);
    if (parsed.ok()) base = std::move(parsed).value();
    else baseError = parsed.error();
  });
}

const std::string& Client::BaseURL() const {
  p_->Resolve();
  return p_->baseURL;
}

Status Client::ConfirmAPIBase(const Context& ctx) const {
  // Held across the request, so Get must not call back into this method: the mutex is not
  // recursive.
  std::lock_guard lock(p_->confirmMu);
  if (p_->confirmed) return *p_->confirmed;
  auto answer = Get(ctx, "/servers?results=1");
  const std::string root = RedactURL(BaseURL());
  if (answer.ok()) {
    p_->confirmed = Status();
    return *p_->confirmed;
  }
  const auto* api = answer.error().As<APIError>();
  if (api != nullptr && api->IsNotFound()) {
    p_->confirmed = Status(Error::New("the API root " + root +
                                      " answers 404 to a list of servers as well, so the endpoint does not "
                                      "point at the panel's API"));
    return *p_->confirmed;
  }
  // Any other error, a 401 included, leaves confirmed empty.
  return Error::Wrap("it could not be confirmed that the API root " + root + " answers: ", answer.error());
}

// A path of /panel/ becomes /panel/api/v1, while one already ending in /api/v1 gets no second
// suffix.
std::string NormalizeEndpoint(std::string_view endpoint) {
  std::string s(endpoint);
  while (!s.empty() && s.back() == '/') s.pop_back();
  if (s.find("://") == std::string::npos) s = "https://" + s;
  auto parsed = ParsedURL::Parse(s);
  if (!parsed.ok()) return s + "/api/v1";
  std::string path = parsed->path();
  if (path.size() >= 7 && path.ends_with("/api/v1")) return parsed->str();
  while (!path.empty() && path.back() == '/') path.pop_back();
  // Only the suffix is added: the endpoint's own path is kept as written.
  return parsed->WithPath(path + "/api/v1");
}

Result<std::shared_ptr<const Client>> Client::New(std::string_view endpoint, std::string_view token,
                                                  ClientOptions options) {
  if (endpoint.empty()) return Error::New("endpoint is required");
  if (token.empty()) return Error::New("api_token is required");
  auto p = std::make_unique<Private>(options.timeout);
  p->endpoint = std::string(endpoint);
  p->userAgent = std::move(options.userAgent);
  p->retry = options.retry;
  return std::shared_ptr<const Client>(std::make_shared<Client>(std::string(token), std::move(p)));
}

std::shared_ptr<const Client> Client::Unconfigured() {
  static const std::shared_ptr<const Client> instance = [] {
    auto p = std::make_unique<Private>(std::chrono::seconds(60));
    p->unconfigured = Error::New(
        "the provider is not configured: no endpoint and API token were received before this operation");
    return std::make_shared<Client>(std::string(), std::move(p));
  }();
  return instance;
}

}  // namespace mq::client
