// marquellon_server_templates: the operating-system templates a server can be built with.
#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Lists the operating-system templates on offer for one particular server. Read takes the server
// ID and the optional result setting from the configuration, calls the client and passes the
// outcome to ToList, which fills the model's list through a small conversion function. The model
// is saved only when all of that succeeded; otherwise Read returns with the errors already in the
// diagnostics.
struct TemplateItemModel {
  tf::Int64 ID;
  tf::String Name;
  [[gnu::cold]] static const auto& Fields() {
    using M = TemplateItemModel;
    static const auto fields = tf::Fields(tf::Field("id", &M::ID, "The template ID.").Computed(),
                                          tf::Field("name", &M::Name, "The template name.").Computed());
    return fields;
  }
};

struct ServerTemplatesDataSourceModel {
  // The lookup is made per server, so two servers need two data sources even if their templates
  // are the same.
  tf::Int64 ServerID;
  tf::Int64 Results;
  tf::List<TemplateItemModel> Templates;
  [[gnu::cold]] static const auto& Fields() {
    using M = ServerTemplatesDataSourceModel;
    static const auto fields = tf::Fields(
        tf::Field("server_id", &M::ServerID, "The server ID to list templates for.").Required(),
        ResultsField(&M::Results),
        tf::Field("templates", &M::Templates, "The list of available templates.").Computed());
    return fields;
  }
};

// Kept apart from the parse failure below so that the title tells whether the request or the
// reading of its answer went wrong.
const Failure kTemplatesFailure{"Error Reading Server Templates", ""};
const Failure kTemplatesParseFailure{"Error Parsing Server Templates Response", ""};

class ServerTemplatesDataSource final : public DataSourceBase {
 public:
  ServerTemplatesDataSource() : DataSourceBase("_server_templates", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerTemplatesDataSourceModel>(
        "Use this data source to list available templates for a Marquellon server.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerTemplatesDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // ResultsQueryParam turns the optional setting into the query text the client call takes.
    auto templates = client::ListServerTemplates(*client_, req.ctx, m.ServerID.Get(), ResultsQueryParam(m.Results));
    // ToList gets both the unchecked result and the list to fill; false means there is nothing to
    // save.
    if (!ToList(templates, kTemplatesFailure, kTemplatesParseFailure, resp.diagnostics, m.Templates,
                [](const client::TemplateData& t) {
                  // Only the ID and the name are carried over. Another template attribute needs a
                  // member, a row in Fields and a value here, in the same order as the members.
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
