// marquellon_ip_blocks: every IP block of the panel, IPv4 and IPv6 alike.
#include "client/networking.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/networking/ip_block_element.h"

namespace mq::provider {
namespace {

struct IPBlocksDataSourceModel {
  tf::Int64 Results;
  tf::List<IPBlockItemModel> IPBlocks;
  // The table is built on the first call and kept for the life of the process; C++ makes that
  // first initialisation thread-safe, so returning a reference is fine.
  [[gnu::cold]] static const auto& Fields() {
    using M = IPBlocksDataSourceModel;
    static const auto fields = tf::Fields(ResultsField(&M::Results),
                                          tf::Field("ip_blocks", &M::IPBlocks, "List of IP blocks.").Computed());
    return fields;
  }
};

class IPBlocksDataSource final : public DataSourceBase {
 public:
  IPBlocksDataSource() : DataSourceBase("_ip_blocks", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<IPBlocksDataSourceModel>("Fetches all Marquellon IP blocks.");
  }

  // Sends the same model back that it read, so an omitted `results` stays null in the state
  // although the query asked for 300.
  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    IPBlocksDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // IPBlockDataToModel runs once per block, which gives the elements the same values as the
    // single-block data source. ToList assigns m.IPBlocks after success alone and has already
    // added the diagnostic when it returns false.
    if (!ToList(client::ListIPBlocks(*client_, req.ctx, ResultsQueryParam(m.Results)),
                {"Error Reading IP Blocks", ""}, {"Error Parsing IP Blocks Response", ""}, resp.diagnostics,
                m.IPBlocks, IPBlockDataToModel)) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewIPBlocksDataSource() { return std::make_unique<IPBlocksDataSource>(); }

}  // namespace mq::provider
