// marquellon_package_templates: the templates a server package can be built with.
#include "client/catalogue.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Lists the templates that a given server package can be built with. The configuration supplies
// the package ID and an optional results setting; Read passes both to the client, and a small
// converter turns each template record into one of these elements. The finished list is stored
// next to the configured package ID.
struct PackageTemplateItemModel {
  tf::Int64 ID;
  tf::String Name;

  [[gnu::cold]] static const auto& Fields() {
    using M = PackageTemplateItemModel;
    static const auto fields = tf::Fields(tf::Field("id", &M::ID, "The template ID.").Computed(),
                                          tf::Field("name", &M::Name, "The template name.").Computed());
    return fields;
  }
};

struct PackageTemplatesDataSourceModel {
  tf::Int64 PackageID;
  tf::Int64 Results;
  tf::List<PackageTemplateItemModel> Templates;

  [[gnu::cold]] static const auto& Fields() {
    using M = PackageTemplatesDataSourceModel;
    // The key is a required `package_id`, not the usual lookup `id`, because it names the package
    // while the objects returned are templates with IDs of their own.
    static const auto fields = tf::Fields(
        tf::Field("package_id", &M::PackageID, "The package ID to fetch templates for.").Required(),
        ResultsField(&M::Results),
        tf::Field("templates", &M::Templates, "List of templates available for the package.").Computed());
    return fields;
  }
};

class PackageTemplatesDataSource final : public DataSourceBase {
 public:
  PackageTemplatesDataSource() : DataSourceBase("_package_templates", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<PackageTemplatesDataSourceModel>(
        "Fetches templates available for a Marquellon server package.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    PackageTemplatesDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    if (!ToList(client::ListPackageTemplates(*client_, req.ctx, m.PackageID.Get(), ResultsQueryParam(m.Results)),
                {"Error Reading Package Templates", ""}, {"Error Parsing Package Templates Response", ""},
                resp.diagnostics, m.Templates, [](const client::TemplateData& t) {
                  // The values are matched to the members by position, so their order has to
                  // follow the declaration in PackageTemplateItemModel: ID first, then Name.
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
