// marquellon_package: one server package by ID.
#include "client/catalogue.h"
#include "provider/catalogue/package_element.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Fetches one server package by its configured ID. The model and the converter are shared with the
// package list, so an attribute added there appears in both data sources.
class PackageDataSource final : public DataSourceBase {
 public:
  PackageDataSource() : DataSourceBase("_package", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<PackageDataSourceModel>("Fetches a single Marquellon package by ID.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    PackageDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto pkg = client::GetPackage(*client_, req.ctx, m.ID.Get());
    if (!pkg) {
      AddCallError(resp.diagnostics, pkg.error(), {"Error Reading Package", ""},
                   {"Error Parsing Package Response", ""});
      return;
    }
    // The assignment discards the configured values, so the ID must have been used by now. Should
    // the call fail, Read has returned and this line is not reached.
    m = PackageDataToModel(*pkg);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewPackageDataSource() { return std::make_unique<PackageDataSource>(); }

}  // namespace mq::provider
