// marquellon_server data source: one server by ID, with its sizes.
#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/server/server_element.h"

namespace mq::provider {
namespace {

// Looks up one server by its configured ID and stores its details and sizes. Read decodes the
// configuration into the model, fetches the server, lets FillFromServer write the answer into that
// same model and saves it, so the state holds the lookup key beside the result. A failed call adds
// an error and leaves the state unset.
struct ServerDataSourceModel {
  tf::Int64 ID;
  tf::String UUID;
  tf::String Name;
  tf::String Hostname;
  tf::Int64 OwnerID;
  tf::Int64 HypervisorID;
  tf::Bool Suspended;
  tf::Int64 CPUCores;
  tf::Int64 Memory;
  tf::Int64 Storage;
  [[gnu::cold]] static const auto& Fields() {
    using M = ServerDataSourceModel;
    // Joins three groups into one table. ServerDetailFields is given only the type M, so it has to
    // find its members by name: renaming one of them in this struct can break the build.
    static const auto fields = std::tuple_cat(
        tf::Fields(LookupIDField(&M::ID, "The server ID.")), ServerDetailFields<M>(),
        tf::Fields(tf::Field("cpu_cores", &M::CPUCores, "The number of CPU cores.").Computed(),
                   tf::Field("memory", &M::Memory, "The memory size in MB.").Computed(),
                   tf::Field("storage", &M::Storage, "The storage size in GB.").Computed()));
    return fields;
  }
};

class ServerDataSource final : public DataSourceBase {
 public:
  ServerDataSource() : DataSourceBase("_server", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerDataSourceModel>("Use this data source to read a single Marquellon server by ID.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto server = client::GetServer(*client_, req.ctx, m.ID.Get());
    if (!server) {
      // The last two arguments give the titles for the two kinds of failure: the call itself and
      // an answer that could not be parsed.
      AddCallError(resp.diagnostics, server.error(), {"Error Reading Server", ""},
                   {"Error Parsing Server Response", ""});
      return;
    }
    FillFromServer(*server, m, ServerFill::All);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServerDataSource() { return std::make_unique<ServerDataSource>(); }

}  // namespace mq::provider
