// marquellon_server (list): the panel's servers, every one or one user's,
// for `terraform query`.
#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Streams the servers for a query, each as an identity and a display name. List decodes the
// optional filter, picks the client call that fits it and sends the servers one by one until the
// list ends or the stream declines more. Errors of the call go to the diagnostics before anything
// is streamed.
struct ServerListResourceModel {
  tf::Int64 UserID;
  tf::Int64 Results;
  [[gnu::cold]] static const auto& Fields() {
    using M = ServerListResourceModel;
    static const auto fields = tf::Fields(
        tf::Field("user_id", &M::UserID, "Only the servers owned by this user ID. Defaults to all servers.")
            .Optional()
            .Positive("Invalid User ID"),
        ResultsField(&M::Results));
    return fields;
  }
};

class ServerListResource final : public ListResourceBase {
 public:
  ServerListResource() : ListResourceBase("_server", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerListResourceModel>(
        "Lists the Marquellon servers, to import them as `marquellon_server`.");
  }

  void List(const tf::ListRequest& req, tf::ListStream& stream, tf::ListResponse& resp) override {
    ServerListResourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    const std::string query = ResultsQueryParam(m.Results);
    // With no user ID set, every server is asked for; with one set, only that user's. Both calls
    // share the query text and the error handling below.
    auto servers = m.UserID.IsKnown() ? client::ListServersByUser(*client_, req.ctx, m.UserID.Get(), query)
                                      : client::ListServers(*client_, req.ctx, query);
    if (!servers) {
      AddCallError(resp.diagnostics, servers.error(), {"Error Listing Servers", ""},
                   {"Error Parsing Servers Response", ""});
      return;
    }
    for (const auto& s : *servers) {
      // The "id" key is the one marquellon_server uses as its identity. A server with an empty
      // name is shown by its hostname. When Send returns false the loop ends quietly, with no
      // error.
      if (!stream.Send({{{"id", tf::Value::Int(s.ID)}}, s.Name.empty() ? s.Hostname : s.Name})) return;
    }
  }
};

}  // namespace

std::unique_ptr<tf::ListResource> NewServerListResource() { return std::make_unique<ServerListResource>(); }

}  // namespace mq::provider
