// marquellon_server_templates: the operating-system templates a server can be built with.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct TemplateItemModel {
  tf::Int64 ID;
  tf::String Name;
  static auto Fields() {
    return std::make_tuple(tf::Field("id", &TemplateItemModel::ID), tf::Field("name", &TemplateItemModel::Name));
  }
};

struct ServerTemplatesDataSourceModel {
  tf::Int64 ServerID;
  tf::Int64 Results;
  tf::List<TemplateItemModel> Templates;
  static auto Fields() {
    using M = ServerTemplatesDataSourceModel;
    return std::make_tuple(tf::Field("server_id", &M::ServerID), tf::Field("results", &M::Results),
                           tf::Field("templates", &M::Templates));
  }
};

class ServerTemplatesDataSource final : public DataSourceBase {
 public:
  ServerTemplatesDataSource() : DataSourceBase("_server_templates", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Use this data source to list available templates for a Marquellon server.",
                      {
                          Attr::Int64("server_id", "The server ID to list templates for.").Required(),
                          ResultsAttr(),
                          Attr::NestedList("templates", "The list of available templates.",
                                           {Attr::Int64("id", "The template ID.").Computed(),
                                            Attr::String("name", "The template name.").Computed()})
                              .Computed(),
                      });
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerTemplatesDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    const std::string path =
        "/servers/" + std::to_string(m.ServerID.Get()) + "/templates?" + resultsQueryParam(m.Results);
    if (!ReadAllPages<client::TemplateResponse>(
            req.ctx, *client_, path, "Error Reading Server Templates", "Error Parsing Server Templates Response",
            resp.diagnostics, m.Templates, [](const client::TemplateData& t) {
              return TemplateItemModel{tf::Int64::Known(t.ID), tf::String::Known(t.Name)};
            })) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServerTemplatesDataSource() {
  return std::make_unique<ServerTemplatesDataSource>();
}

}  // namespace mq::provider
