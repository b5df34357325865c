/*
 * Turns the provider block and the environment into one API client and hands it to the provider's
 * resources, data sources, ephemeral resources, list resources and actions. Configure takes the
 * environment's endpoint and token, lets the block override them, adds the retry policy and
 * User-Agent, and creates the client only when no error was found on the way. Problems are
 * gathered in the response's diagnostics, so one run can report several. The lists of types don't
 * depend on the configuration: they come from one table that is joined from the families on first
 * use and stays unchanged afterwards.
 */
#include "provider/provider.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "client/client.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "support/message_format.h"

namespace mq::provider {
namespace {

// Every attribute is optional in the schema because each has a fallback. Whether an endpoint and a
// token were found at all can only be judged after the environment was read, so Configure checks
// that.
struct MarquellonProviderModel {
  tf::String Endpoint;
  tf::String ApiToken;
  tf::Int64 MaxRetries;
  tf::Int64 RetryMaxWait;
  [[gnu::cold]] static const auto& Fields() {
    using M = MarquellonProviderModel;
    // Built on the first call and shared by later ones. Each entry ties an attribute name to a
    // member, so a new member is not part of the schema until it gets an entry here.
    static const auto fields = tf::Fields(
        tf::Field("endpoint", &M::Endpoint,
                  "The Marquellon API endpoint. Can be a host name (`panel.example.com`) or a full URL "
                  "(`https://panel.example.com/api/v1`). Can also be set with the `MARQUELLON_ENDPOINT` "
                  "environment variable.")
            .Optional(),
        tf::Field("api_token", &M::ApiToken,
                  "The API token for authentication. Can also be set with the `MARQUELLON_API_TOKEN` "
                  "environment variable.")
            .Optional()
            .Sensitive(),
        tf::Field("max_retries", &M::MaxRetries,
                  "How many times a request is sent again, waiting longer each time (from one second, "
                  "doubled per retry, with jitter) or as long as the panel's `Retry-After` asks. GET and "
                  "DELETE requests are sent again after 429, 502, 503 or 504 and after a connection that "
                  "failed before the request was sent. POST and PUT requests, which the panel may have "
                  "acted on, only after 429, after 503 with a `Retry-After` (both refusals made before any "
                  "work) and after a connection that failed before anything was sent; never after 502, "
                  "504 or a connection lost once the request was sent. From 0 to 100; defaults to 0 (no "
                  "retries). Can also be set with the `MARQUELLON_MAX_RETRIES` environment variable.")
            .Optional(),
        tf::Field("retry_max_wait", &M::RetryMaxWait,
                  "The longest wait in seconds before a retry, from 1 to 3600; defaults to 30. A panel "
                  "whose `Retry-After` asks for longer is not retried.")
            .Optional());
    return fields;
  }
};

// These limits feed the range checks, their messages and the clamps. The attribute descriptions
// above repeat the same numbers as text, and the length test on MARQUELLON_MAX_RETRIES assumes a
// limit of at most three digits, so a change here has to reach those too.
constexpr int64_t kMaxRetriesLimit = 100;
constexpr int64_t kDefaultRetryMaxWaitSeconds = 30;
constexpr int64_t kRetryMaxWaitLimitSeconds = 3600;

// An unset variable and one set to empty text both come back empty, so callers treat them alike.
// The text is copied because the pointer from getenv can be invalidated by a later change to the
// environment.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

// The fault tests need requests that give up within a second instead of a
// minute. Users have no say in the limit: the variable is named for tests,
// can only shorten it, and anything that is not a plain positive number of
// milliseconds is ignored.
client::ClientOptions ClientOptionsFromTestEnvironment() {
  client::ClientOptions options;
  const std::string text = Env("MQ_TEST_HTTP_TIMEOUT_MS");
  // At most six digits and nothing else keeps stoll from throwing or overflowing. "1500" goes on
  // as 1500 ms, while "-5", "1.5" and "1000000" leave the default timeout. "0" passes this line
  // and is dropped by the test for a positive count below.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return options;
  const std::chrono::milliseconds ms(std::stoll(text));
  if (ms.count() > 0 && ms < options.timeout) options.timeout = ms;
  return options;
}

// The User-Agent: our name and version, then the CLI's version as the
// protocol carries it. The field is named for Terraform and holds only a
// number; OpenTofu fills it with the Terraform version it stands in for.
std::string UserAgent(const std::string& version, const std::string& cliVersion) {
  // With version 1.2.0 and CLI version 1.9.0 the result is "terraform-provider-marquellon/1.2.0
  // Terraform/1.9.0". An empty CLI version leaves the second part out.
  std::string ua = "terraform-provider-marquellon/" + version;
  if (!cliVersion.empty()) ua += " Terraform/" + cliVersion;
  return ua;
}

// The retry settings: the block's values where they are known, else the
// environment's max retries, else the defaults (no retries).
void ReadRetryPolicy(const MarquellonProviderModel& config, client::RetryPolicy& policy, tf::Diagnostics& diags) {
  // Stays 0 when neither the environment nor the block gives a value, and also when the
  // environment's value is refused below.
  int64_t maxRetries = 0;
  const std::string envRetries = Env("MARQUELLON_MAX_RETRIES");
  if (!envRetries.empty()) {
    // The order of the tests matters: stoll runs last, on one to three digits, so it cannot throw.
    // "100" is accepted, "101" fails against the limit, and "0005" is refused for its length
    // although its value is 5.
    if (envRetries.size() > 3 || envRetries.find_first_not_of("0123456789") != std::string::npos ||
        std::stoll(envRetries) > kMaxRetriesLimit) {
      diags.AddError("Invalid MARQUELLON_MAX_RETRIES Value",
                     "The MARQUELLON_MAX_RETRIES environment variable must be a whole number from 0 to " +
                         std::to_string(kMaxRetriesLimit) + ", got " + message_format::Quote(envRetries) + ".");
    } else {
      maxRetries = std::stoll(envRetries);
    }
  }
  // A null or unknown attribute keeps the environment's value. A known one replaces it, but an
  // environment value refused above remains an error, since its diagnostic has already been added.
  if (config.MaxRetries.IsKnown()) {
    maxRetries = config.MaxRetries.Get();
    if (maxRetries < 0 || maxRetries > kMaxRetriesLimit) {
      diags.AddAttributeError(tf::Path::Root("max_retries"), "Invalid Attribute Value",
                              "max_retries must be from 0 to " + std::to_string(kMaxRetriesLimit) + ", got " +
                                  std::to_string(maxRetries) + ".");
    }
  }
  // The wait has no environment variable: it comes from the block or is the default of 30 seconds.
  int64_t maxWait = kDefaultRetryMaxWaitSeconds;
  if (config.RetryMaxWait.IsKnown()) {
    maxWait = config.RetryMaxWait.Get();
    if (maxWait < 1 || maxWait > kRetryMaxWaitLimitSeconds) {
      diags.AddAttributeError(tf::Path::Root("retry_max_wait"), "Invalid Attribute Value",
                              "retry_max_wait must be from 1 to " + std::to_string(kRetryMaxWaitLimitSeconds) +
                                  " seconds, got " + std::to_string(maxWait) + ".");
    }
  }
  // A value out of range has already added an error, which makes Configure stop before the policy
  // is used. The clamp still keeps the policy within its limits, so 250 retries become 100, and it
  // makes the narrowing to int lossless.
  policy.maxRetries = static_cast<int>(std::clamp<int64_t>(maxRetries, 0, kMaxRetriesLimit));
  policy.maxWait = std::chrono::seconds(std::clamp<int64_t>(maxWait, 1, kRetryMaxWaitLimitSeconds));
}

// Every family's types, in the order of the families.
const TypeLists& AllTypes() {
  // A local static is built once, on the first call, even when several threads arrive together.
  // Building it then, and not at program start, avoids depending on the initialization order of
  // other source files.
  static const TypeLists all = [] {
    TypeLists out;
    // The order of the families in the braces is the order of their entries in all five lists. A
    // new family has to be added here for its types to be offered.
    for (TypeLists (*family)() : {ServerTypes, NetworkingTypes, AccountTypes, SelfServiceTypes, CatalogueTypes}) {
      TypeLists t = family();
      out.resources.insert(out.resources.end(), t.resources.begin(), t.resources.end());
      out.dataSources.insert(out.dataSources.end(), t.dataSources.begin(), t.dataSources.end());
      out.ephemeralResources.insert(out.ephemeralResources.end(), t.ephemeralResources.begin(),
                                    t.ephemeralResources.end());
      out.listResources.insert(out.listResources.end(), t.listResources.begin(), t.listResources.end());
      out.actions.insert(out.actions.end(), t.actions.begin(), t.actions.end());
    }
    return out;
  }();
  return all;
}

// Holds nothing but its version. The client made in Configure is kept alive by the shared handles
// in the response, not by a member here.
class MarquellonProvider final : public tf::Provider {
 public:
  explicit MarquellonProvider(std::string version) : version_(std::move(version)) {}

  void Metadata(tf::ProviderMetadataResponse& resp) override {
    // The types' own names start with an underscore and follow this one: "_self_service_usage"
    // belongs to marquellon_self_service_usage.
    resp.typeName = "marquellon";
    resp.version = version_;
  }

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<MarquellonProviderModel>(
        "The Marquellon provider allows managing Marquellon virtualization platform resources.");
  }

  void Configure(const tf::ProviderConfigureRequest& req, tf::ProviderConfigureResponse& resp) override {
    MarquellonProviderModel config;
    resp.diagnostics.Append(req.config.Get(config));
    if (resp.diagnostics.HasError()) return;

    // The environment is read first and the block is applied on top, so a non-empty attribute wins
    // over its variable. An attribute set to empty text counts as not given.
    std::string endpoint = Env("MARQUELLON_ENDPOINT");
    std::string token = Env("MARQUELLON_API_TOKEN");
    // An unknown value reads as empty text, so it leaves the environment's value.
    if (!config.Endpoint.IsNull() && !config.Endpoint.Get().empty()) endpoint = config.Endpoint.Get();
    if (!config.ApiToken.IsNull() && !config.ApiToken.Get().empty()) token = config.ApiToken.Get();

    // No return follows this check or the next, so a user who lacks both the endpoint and the
    // token learns of both at once, along with any bad retry setting. The HasError test further
    // down ends the call.
    if (endpoint.empty()) {
      resp.diagnostics.AddError("Missing Endpoint Configuration",
                                "The Marquellon endpoint was not found in the MARQUELLON_ENDPOINT environment "
                                "variable or provider configuration block endpoint attribute.");
    }
    if (token.empty()) {
      resp.diagnostics.AddError("Missing API Token Configuration",
                                "The API token was not found in the MARQUELLON_API_TOKEN environment variable or "
                                "provider configuration block api_token attribute.");
    }
    // The test timeout and the retry policy fill separate parts of the same options, so reading
    // the policy leaves the timeout as it is.
    client::ClientOptions options = ClientOptionsFromTestEnvironment();
    ReadRetryPolicy(config, options.retry, resp.diagnostics);
    if (resp.diagnostics.HasError()) return;
    options.userAgent = UserAgent(version_, req.terraformVersion);

    auto c = client::Client::New(endpoint, token, std::move(options));
    if (!c) {
      resp.diagnostics.AddError("Failed to Create Client", c.error().message());
      return;
    }
    ClientPtr shared = std::move(c).value();
    // The five kinds of types get the same provider data and so work through one client, with the
    // same endpoint, token and retry settings.
    resp.dataSourceData = tf::ProviderData::Of<client::Client>(shared, kClientTypeName);
    resp.resourceData = resp.dataSourceData;
    resp.ephemeralResourceData = resp.dataSourceData;
    resp.listResourceData = resp.dataSourceData;
    resp.actionData = resp.dataSourceData;
  }

  // These getters return copies of the lists, so the caller can change or keep its own without
  // touching the shared table.
  std::vector<tf::ResourceFactory> Resources() override { return AllTypes().resources; }
  std::vector<tf::DataSourceFactory> DataSources() override { return AllTypes().dataSources; }
  std::vector<tf::EphemeralResourceFactory> EphemeralResources() override { return AllTypes().ephemeralResources; }
  // Each list resource finds the objects of the resource type of its name.
  std::vector<tf::ListResourceFactory> ListResources() override { return AllTypes().listResources; }
  std::vector<tf::ActionFactory> Actions() override { return AllTypes().actions; }

 private:
  std::string version_;
};

}  // namespace

// The factory captures a copy of the version, because it may be called after the string behind the
// reference is gone. Each call makes a new provider.
tf::ProviderFactory New(const std::string& version) {
  return [version] { return std::make_unique<MarquellonProvider>(version); };
}

}  // namespace mq::provider
