// marquellon_server_traffic_block (list): the traffic blocks of one server
// or of every server, for `terraform query`.
#include "client/networking.h"
#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/server/servers_to_list.h"

namespace mq::provider {
namespace {

// Lists traffic blocks server by server. List reads the filters, has ServersToList fill the
// servers to visit, and builds one query string from `results` before the loop. Each server then
// costs one call, and its blocks go to the stream before the next server is asked. A server that
// is not found is passed over, while another failure ends the list with an error.
struct ServerTrafficBlockListResourceModel {
  tf::Int64 ServerID;
  tf::Int64 Results;
  [[gnu::cold]] static const auto& Fields() {
    using M = ServerTrafficBlockListResourceModel;
    static const auto fields = tf::Fields(
        tf::Field("server_id", &M::ServerID, "Only the traffic blocks of this server ID. Defaults to every server.")
            .Optional()
            .Positive("Invalid Server ID"),
        ResultsField(&M::Results));
    return fields;
  }
};

class ServerTrafficBlockListResource final : public ListResourceBase {
 public:
  ServerTrafficBlockListResource() : ListResourceBase("_server_traffic_block", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerTrafficBlockListResourceModel>(
        "Lists the traffic blocks of Marquellon servers, to import them as `marquellon_server_traffic_block`.");
  }

  void List(const tf::ListRequest& req, tf::ListStream& stream, tf::ListResponse& resp) override {
    ServerTrafficBlockListResourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    std::vector<client::ServerData> servers;
    if (!ServersToList(*client_, req.ctx, m.ServerID, servers, resp.diagnostics)) return;
    // Built once and sent with each server's call, so `results` applies to one server's blocks and
    // not to the list as a whole.
    const std::string query = ResultsQueryParam(m.Results);
    for (const auto& s : servers) {
      auto blocks = client::ListServerTrafficBlocks(*client_, req.ctx, s.ID, query);
      if (!blocks) {
        if (IsNotFound(blocks.error())) continue;  // gone since it was listed
        // Two texts go in, one for a failed call and one for an answer that does not parse; just
        // the first names the server.
        AddCallError(resp.diagnostics, blocks.error(),
                     {"Error Reading Traffic Blocks",
                      "Could not read the traffic blocks of server " + std::to_string(s.ID) + ": "},
                     {"Error Parsing Response", "Could not parse traffic blocks response: "});
        return;
      }
      for (const auto& b : *blocks) {
        // Block 7 on server 42 reads as its type followed by ` block 7 of server 42`.
        const std::string name = b.Type + " block " + std::to_string(b.ID) + " of server " + std::to_string(s.ID);
        // The identity carries the server ID beside the block's own. A false Send leaves both
        // loops, so no further server is asked.
        if (!stream.Send({{{"server_id", tf::Value::Int(s.ID)}, {"id", tf::Value::Int(b.ID)}}, name})) return;
      }
    }
  }
};

}  // namespace

std::unique_ptr<tf::ListResource> NewServerTrafficBlockListResource() {
  return std::make_unique<ServerTrafficBlockListResource>();
}

}  // namespace mq::provider
