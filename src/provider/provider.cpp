#include "provider/provider.h"

#include <chrono>
#include <cstdlib>

#include "client/client.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct MarquellonProviderModel {
  tf::String Endpoint;
  tf::String ApiToken;
  static constexpr auto Fields() {
    return std::make_tuple(tf::Field("endpoint", &MarquellonProviderModel::Endpoint),
                           tf::Field("api_token", &MarquellonProviderModel::ApiToken));
  }
};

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
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return options;
  const std::chrono::milliseconds ms(std::stoll(text));
  if (ms.count() > 0 && ms < options.timeout) options.timeout = ms;
  return options;
}

class MarquellonProvider final : public tf::Provider {
 public:
  explicit MarquellonProvider(std::string version) : version_(std::move(version)) {}

  void Metadata(tf::ProviderMetadataResponse& resp) override {
    resp.typeName = "marquellon";
    resp.version = version_;
  }

  tf::Schema GetSchema() override {
    return tf::Schema(
        "The Marquellon provider allows managing Marquellon virtualization platform resources.",
        {
            tf::Attr::String("endpoint",
                             "The Marquellon API endpoint. Can be a host name (`panel.example.com`) or a full URL "
                             "(`https://panel.example.com/api/v1`). Can also be set with the `MARQUELLON_ENDPOINT` "
                             "environment variable.")
                .Optional(),
            tf::Attr::String("api_token",
                             "The API token for authentication. Can also be set with the `MARQUELLON_API_TOKEN` "
                             "environment variable.")
                .Optional()
                .Sensitive(),
        });
  }

  void Configure(const tf::ProviderConfigureRequest& req, tf::ProviderConfigureResponse& resp) override {
    MarquellonProviderModel config;
    resp.diagnostics.Append(req.config.Get(config));
    if (resp.diagnostics.HasError()) return;

    std::string endpoint = Env("MARQUELLON_ENDPOINT");
    std::string token = Env("MARQUELLON_API_TOKEN");
    // An unknown value reads as empty text, so it leaves the environment's value.
    if (!config.Endpoint.IsNull() && !config.Endpoint.Get().empty()) endpoint = config.Endpoint.Get();
    if (!config.ApiToken.IsNull() && !config.ApiToken.Get().empty()) token = config.ApiToken.Get();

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
    if (resp.diagnostics.HasError()) return;

    auto c = client::Client::New(endpoint, token, ClientOptionsFromTestEnvironment());
    if (!c) {
      resp.diagnostics.AddError("Failed to Create Client", c.error().message());
      return;
    }
    ClientPtr shared = std::move(c).value();
    resp.dataSourceData = tf::ProviderData::Of<client::Client>(shared, kClientTypeName);
    resp.resourceData = resp.dataSourceData;
    resp.ephemeralResourceData = resp.dataSourceData;
  }

  std::vector<tf::ResourceFactory> Resources() override {
    return {
        NewServerResource,
        NewServerBuildResource,
        NewSSHKeyResource,
        NewUserResource,
        NewServerFirewallResource,
        NewServerNetworkWhitelistResource,
        NewServerIPv4Resource,
        NewServerTrafficBlockResource,
        NewIPBlockRangeResource,
        NewSelfServiceCreditResource,
        NewSelfServiceResourcePackResource,
        NewSelfServiceHourlyGroupProfileResource,
        NewSelfServiceResourceGroupProfileResource,
        NewServerPowerActionResource,
        NewServerPasswordResetResource,
        NewUserPasswordResetResource,
        NewUserAuthTokenResource,
        NewUserServerAuthTokenResource,
        NewSelfServicePackServersActionResource,
        NewSelfServiceHourlyResourcePackResource,
    };
  }

  std::vector<tf::DataSourceFactory> DataSources() override {
    return {
        NewHypervisorDataSource,
        NewHypervisorsDataSource,
        NewHypervisorGroupDataSource,
        NewHypervisorGroupsDataSource,
        NewHypervisorGroupResourcesDataSource,
        NewServerDataSource,
        NewServersDataSource,
        NewServersByUserDataSource,
        NewServerTemplatesDataSource,
        NewServerTrafficDataSource,
        NewServerTrafficBlocksDataSource,
        NewServerVNCDataSource,
        NewServerBackupsDataSource,
        NewServerFirewallDataSource,
        NewPackageDataSource,
        NewPackagesDataSource,
        NewPackageTemplatesDataSource,
        NewIPBlockDataSource,
        NewIPBlocksDataSource,
        NewSSHKeyDataSource,
        NewSSHKeysByUserDataSource,
        NewUserDataSource,
        NewDNSServiceDataSource,
        NewISODataSource,
        NewQueueItemDataSource,
        NewSelfServiceCurrenciesDataSource,
        NewSelfServiceResourcePackDataSource,
        NewSelfServiceHourlyStatsDataSource,
        NewSelfServiceReportDataSource,
        NewSelfServiceUsageDataSource,
    };
  }

  std::vector<tf::EphemeralResourceFactory> EphemeralResources() override {
    return {
        NewServerVNCEphemeralResource,
    };
  }

 private:
  std::string version_;
};

}  // namespace

tf::ProviderFactory New(std::string version) {
  return [version] { return std::make_unique<MarquellonProvider>(version); };
}

}  // namespace mq::provider
