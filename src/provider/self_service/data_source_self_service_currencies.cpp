// marquellon_self_service_currencies: the currencies self-service credit can be given in.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct CurrencyItemModel {
  tf::Int64 ID;
  tf::String Code;
  tf::String Name;
  static auto Fields() {
    return std::make_tuple(tf::Field("id", &CurrencyItemModel::ID), tf::Field("code", &CurrencyItemModel::Code),
                           tf::Field("name", &CurrencyItemModel::Name));
  }
};

struct SelfServiceCurrenciesDataSourceModel {
  tf::Int64 Results;
  tf::List<CurrencyItemModel> Currencies;
  static auto Fields() {
    return std::make_tuple(tf::Field("results", &SelfServiceCurrenciesDataSourceModel::Results),
                           tf::Field("currencies", &SelfServiceCurrenciesDataSourceModel::Currencies));
  }
};

class SelfServiceCurrenciesDataSource final : public DataSourceBase {
 public:
  SelfServiceCurrenciesDataSource() : DataSourceBase("_self_service_currencies", ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Fetches all available Marquellon self-service currencies.",
                      {ResultsAttr(), Attr::NestedList("currencies", "List of available currencies.",
                                                       {Attr::Int64("id", "The currency ID.").Computed(),
                                                        Attr::String("code", "The currency code.").Computed(),
                                                        Attr::String("name", "The currency name.").Computed()})
                                          .Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    SelfServiceCurrenciesDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    if (!ReadAllPages<client::CurrencyResponse>(
            req.ctx, *client_, "/selfService/currencies?" + resultsQueryParam(m.Results),
            "Error Reading Self-Service Currencies", "Error Parsing Self-Service Currencies Response",
            resp.diagnostics, m.Currencies, [](const client::CurrencyData& c) {
              return CurrencyItemModel{tf::Int64::Known(c.ID), tf::String::Known(c.Code), tf::String::Known(c.Name)};
            })) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewSelfServiceCurrenciesDataSource() {
  return std::make_unique<SelfServiceCurrenciesDataSource>();
}

}  // namespace mq::provider
