// marquellon_self_service_currencies: the currencies self-service credit can be given in.
#include "client/self_service.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// One element of the currencies list. Read fills it by position, so the order of these members is
// part of how it is used.
struct CurrencyItemModel {
  tf::Int64 ID;
  tf::String Code;
  tf::String Name;

  [[gnu::cold]] static const auto& Fields() {
    using M = CurrencyItemModel;
    static const auto fields = tf::Fields(tf::Field("id", &M::ID, "The currency ID."),
                                          tf::Field("code", &M::Code, "The currency code."),
                                          tf::Field("name", &M::Name, "The currency name."));
    return fields;
  }
};

// Results is the caller's input and Currencies the answer. Both live in one model because the
// state is written from it as a whole.
struct SelfServiceCurrenciesDataSourceModel {
  tf::Int64 Results;
  tf::List<CurrencyItemModel> Currencies;

  [[gnu::cold]] static const auto& Fields() {
    using M = SelfServiceCurrenciesDataSourceModel;
    static const auto fields = tf::Fields(
        ResultsField(&M::Results),
        tf::Field("currencies", &M::Currencies, "List of available currencies.").Computed());
    return fields;
  }
};

class SelfServiceCurrenciesDataSource final : public DataSourceBase {
 public:
  SelfServiceCurrenciesDataSource() : DataSourceBase("_self_service_currencies", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<SelfServiceCurrenciesDataSourceModel>(
        "Fetches all available Marquellon self-service currencies.");
  }

  // The model is first filled from the configuration, so Results reaches the state as the user
  // gave it, next to the list from the panel.
  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    SelfServiceCurrenciesDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // ToList gets the outcome of the call together with the headings for a failed request and for
    // an unreadable answer. When it returns false, Read ends without setting a state.
    if (!ToList(
            client::ListSelfServiceCurrencies(*client_, req.ctx, ResultsQueryParam(m.Results)),
            {"Error Reading Self-Service Currencies", ""}, {"Error Parsing Self-Service Currencies Response", ""},
            resp.diagnostics, m.Currencies, [](const client::CurrencyData& c) {
              // The values follow the member order ID, Code, Name. Code and Name have the same
              // type, so swapping them would still compile and put each under the other's
              // attribute.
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
