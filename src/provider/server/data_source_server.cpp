// marquellon_server data source: one server by ID, with its sizes.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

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
  static auto Fields() {
    using M = ServerDataSourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("uuid", &M::UUID), tf::Field("name", &M::Name),
                           tf::Field("hostname", &M::Hostname), tf::Field("owner_id", &M::OwnerID),
                           tf::Field("hypervisor_id", &M::HypervisorID), tf::Field("suspended", &M::Suspended),
                           tf::Field("cpu_cores", &M::CPUCores), tf::Field("memory", &M::Memory),
                           tf::Field("storage", &M::Storage));
  }
};

class ServerDataSource final : public DataSourceBase {
 public:
  ServerDataSource() : DataSourceBase("_server", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Use this data source to read a single Marquellon server by ID.",
                      {
                          Attr::Int64("id", "The server ID.").Required(),
                          Attr::String("uuid", "The server UUID.").Computed(),
                          Attr::String("name", "The server display name.").Computed(),
                          Attr::String("hostname", "The server hostname.").Computed(),
                          Attr::Int64("owner_id", "The owner (user) ID who owns the server.").Computed(),
                          Attr::Int64("hypervisor_id", "The hypervisor ID where the server is hosted.").Computed(),
                          Attr::Bool("suspended", "Whether the server is suspended.").Computed(),
                          Attr::Int64("cpu_cores", "The number of CPU cores.").Computed(),
                          Attr::Int64("memory", "The memory size in MB.").Computed(),
                          Attr::Int64("storage", "The storage size in GB.").Computed(),
                      });
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto server = GetRecord<client::ServerResponse>(req.ctx, *client_, "/servers/" + std::to_string(m.ID.Get()),
                                                    "Error Reading Server", "Error Parsing Server Response",
                                                    resp.diagnostics);
    if (!server) return;
    const auto& d = server->Data;
    m.ID = tf::Int64::Known(d.ID);
    m.UUID = tf::String::Known(d.UUID);
    m.Name = tf::String::Known(d.Name);
    m.Hostname = tf::String::Known(d.Hostname);
    m.OwnerID = tf::Int64::Known(d.OwnerID);
    m.HypervisorID = tf::Int64::Known(d.HypervisorID);
    m.Suspended = tf::Bool::Known(d.Suspended);
    m.CPUCores = tf::Int64::Known(d.CPU ? d.CPU->Cores : 0);
    const bool sized = d.Settings && d.Settings->Resources;
    m.Memory = tf::Int64::Known(sized ? d.Settings->Resources->Memory : 0);
    m.Storage = tf::Int64::Known(sized ? d.Settings->Resources->Storage : 0);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServerDataSource() { return std::make_unique<ServerDataSource>(); }

}  // namespace mq::provider
