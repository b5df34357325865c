// The protocol service that drives one Provider: the types it offers, the
// provider data handed to them, and the handlers of the protocol's calls.
//
// The handlers are grouped as the protocol groups its calls, a file each:
//   provider_rpcs.cpp     the provider itself: metadata, schemas, its
//                         configuration, functions, stop
//   resource_rpcs.cpp     managed resources: validate, upgrade, read, plan,
//                         apply, import
//   identity_rpcs.cpp     resource identity: its schemas and upgrade, and the
//                         identity in the resource calls' answers
//   data_source_rpcs.cpp  data sources: validate, read
//   ephemeral_rpcs.cpp    ephemeral resources: validate, open, renew, close
//   list_rpcs.cpp         list resources: validate, list (a stream)
//   action_rpcs.cpp       actions: validate, plan, invoke (a stream)
//   generate_rpcs.cpp     the configuration of an imported object
// A new group of calls is a new file with its handlers, declared below in a
// block of their own (and its types gathered in TypeTables when it has any).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/resource.h"
#include "framework/service/handler.h"
#include "tfplugin6.grpc.pb.h"

namespace mq::tf {
struct PlannedChange;
}

namespace mq::tf::service {

struct ResourceType {
  ResourceFactory factory;
  Schema schema;
  std::optional<IdentitySchema> identity;
  bool modifiesPlan = false;  // implements ResourceWithModifyPlan
};
struct DataSourceType {
  DataSourceFactory factory;
  Schema schema;
};
struct EphemeralResourceType {
  EphemeralResourceFactory factory;
  Schema schema;
};

struct ListResourceType {
  ListResourceFactory factory;
  Schema schema;
};
struct ActionType {
  ActionFactory factory;
  Schema schema;
};

// The provider's types by name, with their schemas.
struct TypeTables {
  std::string typeName;
  Schema providerSchema;
  std::map<std::string, ResourceType, std::less<>> resources;
  std::map<std::string, DataSourceType, std::less<>> dataSources;
  std::map<std::string, EphemeralResourceType, std::less<>> ephemeralResources;
  std::map<std::string, ListResourceType, std::less<>> listResources;
  std::map<std::string, ActionType, std::less<>> actions;
  // What is wrong with the identity schemas, found once when gathered.
  std::vector<std::string> identityProblems;
};

class ProviderService final : public pb::Provider::Service {
 public:
  // GetProviderSchema (method 1) answers raw bytes, still on the sync
  // server's threads: a callback method would make gRPC start a queue with
  // threads of its own that take part in polling every connection.
  explicit ProviderService(const ProviderFactory& factory) : provider_(factory()) {
    MarkMethodStreamed(1, new grpc::internal::StreamedUnaryHandler<grpc::ByteBuffer, grpc::ByteBuffer>(
                              [this](grpc::ServerContext* ctx,
                                     grpc::ServerUnaryStreamer<grpc::ByteBuffer, grpc::ByteBuffer>* streamer) {
                                return RawGetProviderSchema(ctx, streamer);
                              }));
  }
  ~ProviderService() override;
  ProviderService(const ProviderService&) = delete;
  ProviderService& operator=(const ProviderService&) = delete;

  // Gathers the types on a thread of its own, while the caller starts
  // serving; the first call that needs them waits for that work instead of
  // doing it.
  void PrepareInBackground();

  // provider_rpcs.cpp
  grpc::Status GetMetadata(grpc::ServerContext*, const pb::ProviderMetadata::Request*,
                           pb::ProviderMetadata::Response* resp) override;
  grpc::Status RawGetProviderSchema(grpc::ServerContext*,
                                    grpc::ServerUnaryStreamer<grpc::ByteBuffer, grpc::ByteBuffer>* streamer);
  grpc::Status ValidateProviderConfig(grpc::ServerContext*, const pb::ValidateProviderConfig::Request* req,
                                      pb::ValidateProviderConfig::Response* resp) override;
  grpc::Status ConfigureProvider(grpc::ServerContext* ctx, const pb::ConfigureProvider::Request* req,
                                 pb::ConfigureProvider::Response* resp) override;
  grpc::Status GetFunctions(grpc::ServerContext*, const pb::GetFunctions::Request*,
                            pb::GetFunctions::Response*) override;
  grpc::Status StopProvider(grpc::ServerContext*, const pb::StopProvider::Request*,
                            pb::StopProvider::Response*) override;

  // resource_rpcs.cpp
  grpc::Status ValidateResourceConfig(grpc::ServerContext*, const pb::ValidateResourceConfig::Request* req,
                                      pb::ValidateResourceConfig::Response* resp) override;
  grpc::Status UpgradeResourceState(grpc::ServerContext*, const pb::UpgradeResourceState::Request* req,
                                    pb::UpgradeResourceState::Response* resp) override;
  grpc::Status ReadResource(grpc::ServerContext* ctx, const pb::ReadResource::Request* req,
                            pb::ReadResource::Response* resp) override;
  grpc::Status PlanResourceChange(grpc::ServerContext*, const pb::PlanResourceChange::Request* req,
                                  pb::PlanResourceChange::Response* resp) override;
  grpc::Status ApplyResourceChange(grpc::ServerContext* ctx, const pb::ApplyResourceChange::Request* req,
                                   pb::ApplyResourceChange::Response* resp) override;
  grpc::Status ImportResourceState(grpc::ServerContext* ctx, const pb::ImportResourceState::Request* req,
                                   pb::ImportResourceState::Response* resp) override;

  // identity_rpcs.cpp
  grpc::Status GetResourceIdentitySchemas(grpc::ServerContext*, const pb::GetResourceIdentitySchemas::Request*,
                                          pb::GetResourceIdentitySchemas::Response* resp) override;
  grpc::Status UpgradeResourceIdentity(grpc::ServerContext*, const pb::UpgradeResourceIdentity::Request* req,
                                       pb::UpgradeResourceIdentity::Response* resp) override;

  // data_source_rpcs.cpp
  grpc::Status ValidateDataResourceConfig(grpc::ServerContext*, const pb::ValidateDataResourceConfig::Request* req,
                                          pb::ValidateDataResourceConfig::Response* resp) override;
  grpc::Status ReadDataSource(grpc::ServerContext* ctx, const pb::ReadDataSource::Request* req,
                              pb::ReadDataSource::Response* resp) override;

  // ephemeral_rpcs.cpp
  grpc::Status ValidateEphemeralResourceConfig(grpc::ServerContext*,
                                               const pb::ValidateEphemeralResourceConfig::Request* req,
                                               pb::ValidateEphemeralResourceConfig::Response* resp) override;
  grpc::Status OpenEphemeralResource(grpc::ServerContext* ctx, const pb::OpenEphemeralResource::Request* req,
                                     pb::OpenEphemeralResource::Response* resp) override;
  grpc::Status RenewEphemeralResource(grpc::ServerContext* ctx, const pb::RenewEphemeralResource::Request* req,
                                      pb::RenewEphemeralResource::Response* resp) override;
  grpc::Status CloseEphemeralResource(grpc::ServerContext* ctx, const pb::CloseEphemeralResource::Request* req,
                                      pb::CloseEphemeralResource::Response* resp) override;

  // list_rpcs.cpp
  grpc::Status ValidateListResourceConfig(grpc::ServerContext*, const pb::ValidateListResourceConfig::Request* req,
                                          pb::ValidateListResourceConfig::Response* resp) override;
  grpc::Status ListResource(grpc::ServerContext* ctx, const pb::ListResource::Request* req,
                            grpc::ServerWriter<pb::ListResource::Event>* writer) override;

  // action_rpcs.cpp
  grpc::Status ValidateActionConfig(grpc::ServerContext*, const pb::ValidateActionConfig::Request* req,
                                    pb::ValidateActionConfig::Response* resp) override;
  grpc::Status PlanAction(grpc::ServerContext*, const pb::PlanAction::Request* req,
                          pb::PlanAction::Response* resp) override;
  grpc::Status InvokeAction(grpc::ServerContext* ctx, const pb::InvokeAction::Request* req,
                            grpc::ServerWriter<pb::InvokeAction::Event>* writer) override;

  // generate_rpcs.cpp
  grpc::Status GenerateResourceConfig(grpc::ServerContext*, const pb::GenerateResourceConfig::Request* req,
                                      pb::GenerateResourceConfig::Response* resp) override;

 private:
  // provider_service.cpp: the types, gathered once at the first call that
  // needs them, and the provider schema's answer, encoded once.
  const TypeTables& tables();
  const grpc::Slice& schemaBytes();
  static void SetCapabilities(pb::ServerCapabilities* caps);
  // The context of one call: done once the CLI cancels it or stops the
  // provider.
  Context CallContext(grpc::ServerContext* ctx);
  ProviderData ResourceData();
  ProviderData DataSourceData();
  ProviderData EphemeralResourceData();
  ProviderData ListResourceData();
  ProviderData ActionData();

  // The type a call names; else "<Kind> Type Not Found".
  template <class Resp>
  const ResourceType* FindResource(const std::string& name, Resp* resp) {
    return FindType(tables().resources, name, "Resource", "resource", resp);
  }
  template <class Resp>
  const DataSourceType* FindDataSource(const std::string& name, Resp* resp) {
    return FindType(tables().dataSources, name, "Data Source", "data source", resp);
  }
  template <class Resp>
  const EphemeralResourceType* FindEphemeralResource(const std::string& name, Resp* resp) {
    return FindType(tables().ephemeralResources, name, "Ephemeral Resource", "ephemeral resource", resp);
  }
  template <class Resp>
  const ListResourceType* FindListResource(const std::string& name, Resp* resp) {
    return FindType(tables().listResources, name, "List Resource", "list resource", resp);
  }
  template <class Resp>
  const ActionType* FindAction(const std::string& name, Resp* resp) {
    return FindType(tables().actions, name, "Action", "action", resp);
  }

  // A new object of a type, configured with the current provider data; null
  // (its diagnostics in `resp`) when it refuses that data.
  template <class Made, class Resp>
  static std::unique_ptr<Made> Configured(std::unique_ptr<Made> made, ProviderData data, Resp* resp) {
    ConfigureRequest creq{std::move(data)};
    ConfigureResponse cresp;
    made->Configure(creq, cresp);
    Finish(cresp.diagnostics, resp);
    if (cresp.diagnostics.HasError()) return nullptr;
    return made;
  }
  template <class Resp>
  std::unique_ptr<Resource> NewResource(const ResourceType& rt, Resp* resp) {
    return Configured(rt.factory(), ResourceData(), resp);
  }
  template <class Resp>
  std::unique_ptr<DataSource> NewDataSource(const DataSourceType& dt, Resp* resp) {
    return Configured(dt.factory(), DataSourceData(), resp);
  }
  template <class Resp>
  std::unique_ptr<EphemeralResource> NewEphemeralResource(const EphemeralResourceType& et, Resp* resp) {
    return Configured(et.factory(), EphemeralResourceData(), resp);
  }
  template <class Resp>
  std::unique_ptr<tf::ListResource> NewListResource(const ListResourceType& lt, Resp* resp) {
    return Configured(lt.factory(), ListResourceData(), resp);
  }
  template <class Resp>
  std::unique_ptr<Action> NewAction(const ActionType& at, Resp* resp) {
    return Configured(at.factory(), ActionData(), resp);
  }

  // list_rpcs.cpp: what the list resource finds, streamed to the CLI; errors
  // go to `failure`, the stream's last event.
  void ListObjects(grpc::ServerContext* ctx, const pb::ListResource::Request& req,
                   grpc::ServerWriter<pb::ListResource::Event>& writer, pb::ListResource::Event& failure);
  // action_rpcs.cpp: the checks of ValidateActionConfig and PlanAction.
  template <class Resp>
  void ValidateAction(const std::string& type, const pb::DynamicValue& config, Resp* resp);

  // resource_rpcs.cpp: shows the plan to a resource that asks to see it
  // and takes the plan it leaves; false when it failed the plan. The prior
  // state is lent to the request and given back as it was.
  bool ModifyPlan(const ResourceType& rt, Context ctx, Value& prior, Value config, PlannedChange& pc,
                  pb::PlanResourceChange::Response* resp);

  // resource_rpcs.cpp: the three kinds of apply, each with the state it
  // leaves and the operation's diagnostics. The values are theirs: a copy is
  // made only where the request and the response both start from one.
  struct Applied {
    Data state;
    Diagnostics diagnostics;
  };
  static Applied ApplyDelete(Resource& r, const Schema* s, Context ctx, Value prior);
  static Applied ApplyCreate(Resource& r, const Schema* s, Context ctx, Value config, Value planned);
  static Applied ApplyUpdate(Resource& r, const Schema* s, Context ctx, Value config, Value planned, Value prior);

  // identity_rpcs.cpp: the identity of a state for an answer (only for a
  // type with an identity and only a whole one: the CLI refuses identities
  // with unknown values), and the state an import by identity starts from.
  static std::optional<Value> IdentityOf(const ResourceType& rt, const Value& state);
  static bool ImportByIdentity(const ResourceType& rt, const std::string& typeName,
                               const pb::ResourceIdentityData& data, ImportStateResponse& iresp,
                               pb::ImportResourceState::Response* resp);

  std::unique_ptr<Provider> provider_;
  std::once_flag tablesOnce_;
  TypeTables tables_;
  std::once_flag schemaOnce_;
  grpc::Slice schemaBytes_;
  std::thread preparing_;
  std::mutex mu_;
  ProviderData resourceData_;
  ProviderData dataSourceData_;
  ProviderData ephemeralResourceData_;
  ProviderData listResourceData_;
  ProviderData actionData_;
  std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace mq::tf::service
