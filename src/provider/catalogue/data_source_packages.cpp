// marquellon_packages: every server package of the panel.
#include "client/catalogue.h"
#include "provider/catalogue/package_element.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Lists the panel's server packages, each in the same shape as the single-package data source.
// Read hands the client's result straight to ToList, which converts the records with
// PackageDataToModel into this model's list or adds an error to the diagnostics.
struct PackagesDataSourceModel {
  tf::Int64 Results;
  tf::List<PackageItemModel> Packages;

  [[gnu::cold]] static const auto& Fields() {
    using M = PackagesDataSourceModel;
    static const auto fields = tf::Fields(ResultsField(&M::Results),
                                          tf::Field("packages", &M::Packages, "List of packages.").Computed());
    return fields;
  }
};

class PackagesDataSource final : public DataSourceBase {
 public:
  PackagesDataSource() : DataSourceBase("_packages", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<PackagesDataSourceModel>("Fetches all Marquellon packages.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    PackagesDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // The result is not tested here first: ToList deals with a failed call too, choosing between
    // the two headings given.
    if (!ToList(client::ListPackages(*client_, req.ctx, ResultsQueryParam(m.Results)), {"Error Reading Packages", ""},
                {"Error Parsing Packages Response", ""}, resp.diagnostics, m.Packages, PackageDataToModel)) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

// The class is local to its file, so the catalogue's list of types can reach it only through this
// function.
std::unique_ptr<tf::DataSource> NewPackagesDataSource() { return std::make_unique<PackagesDataSource>(); }

}  // namespace mq::provider
