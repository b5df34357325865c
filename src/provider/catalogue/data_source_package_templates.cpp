// marquellon_package_templates: the templates a server package can be built with.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct PackageTemplateItemModel {
  tf::Int64 ID;
  tf::String Name;
  static auto Fields() {
    return std::make_tuple(tf::Field("id", &PackageTemplateItemModel::ID),
                           tf::Field("name", &PackageTemplateItemModel::Name));
  }
};

struct PackageTemplatesDataSourceModel {
  tf::Int64 PackageID;
  tf::Int64 Results;
  tf::List<PackageTemplateItemModel> Templates;
  static auto Fields() {
    using M = PackageTemplatesDataSourceModel;
    return std::make_tuple(tf::Field("package_id", &M::PackageID), tf::Field("results", &M::Results),
                           tf::Field("templates", &M::Templates));
  }
};

class PackageTemplatesDataSource final : public DataSourceBase {
 public:
  PackageTemplatesDataSource() : DataSourceBase("_package_templates", ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Fetches templates available for a Marquellon server package.",
                      {Attr::Int64("package_id", "The package ID to fetch templates for.").Required(), ResultsAttr(),
                       Attr::NestedList("templates", "List of templates available for the package.",
                                        {Attr::Int64("id", "The template ID.").Computed(),
                                         Attr::String("name", "The template name.").Computed()})
                           .Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    PackageTemplatesDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    const std::string path = "/media/templates/fromServerPackageSpec/" + std::to_string(m.PackageID.Get()) + "?" +
                             resultsQueryParam(m.Results);
    if (!ReadAllPages<client::TemplateResponse>(
            req.ctx, *client_, path, "Error Reading Package Templates", "Error Parsing Package Templates Response",
            resp.diagnostics, m.Templates, [](const client::TemplateData& t) {
              return PackageTemplateItemModel{tf::Int64::Known(t.ID), tf::String::Known(t.Name)};
            })) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewPackageTemplatesDataSource() {
  return std::make_unique<PackageTemplatesDataSource>();
}

}  // namespace mq::provider
