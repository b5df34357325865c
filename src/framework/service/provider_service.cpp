#include "framework/service/provider_service.h"

#include <chrono>

#include "framework/server.h"

namespace mq::tf::service {

const TypeTables& ProviderService::tables() {
  std::call_once(tablesOnce_, [this] {
    ProviderMetadataResponse meta;
    provider_->Metadata(meta);
    tables_.typeName = meta.typeName;
    tables_.providerSchema = provider_->GetSchema();
    MetadataRequest mreq{meta.typeName};
    for (auto& f : provider_->Resources()) {
      auto r = f();
      MetadataResponse m;
      r->Metadata(mreq, m);
      ResourceType rt{f, r->GetSchema(), std::nullopt, dynamic_cast<ResourceWithModifyPlan*>(r.get()) != nullptr};
      if (auto* withIdentity = dynamic_cast<ResourceWithIdentity*>(r.get())) {
        rt.identity = withIdentity->GetIdentitySchema();
        for (auto& p : rt.identity->Problems(rt.schema)) tables_.identityProblems.push_back(m.typeName + ": " + p);
      }
      tables_.resources.emplace(m.typeName, std::move(rt));
    }
    for (auto& f : provider_->DataSources()) {
      auto d = f();
      MetadataResponse m;
      d->Metadata(mreq, m);
      tables_.dataSources.emplace(m.typeName, DataSourceType{f, d->GetSchema()});
    }
    for (auto& f : provider_->EphemeralResources()) {
      auto e = f();
      MetadataResponse m;
      e->Metadata(mreq, m);
      tables_.ephemeralResources.emplace(m.typeName, EphemeralResourceType{f, e->GetSchema()});
    }
    for (auto& f : provider_->ListResources()) {
      auto l = f();
      MetadataResponse m;
      l->Metadata(mreq, m);
      tables_.listResources.emplace(m.typeName, ListResourceType{f, l->GetSchema()});
    }
    for (auto& f : provider_->Actions()) {
      auto a = f();
      MetadataResponse m;
      a->Metadata(mreq, m);
      tables_.actions.emplace(m.typeName, ActionType{f, a->GetSchema()});
    }
  });
  return tables_;
}

const grpc::Slice& ProviderService::schemaBytes() {
  std::call_once(schemaOnce_, [this] {
    pb::GetProviderSchema::Response r;
    // Logged by the call that asked for it.
    Guard(&r, Rpc{nullptr}, [&] {
      SetCapabilities(r.mutable_server_capabilities());
      const auto& t = tables();
      SchemaToProto(t.providerSchema, r.mutable_provider());
      auto* rs = r.mutable_resource_schemas();
      for (const auto& [name, rt] : t.resources) SchemaToProto(rt.schema, &(*rs)[name]);
      auto* ds = r.mutable_data_source_schemas();
      for (const auto& [name, d] : t.dataSources) SchemaToProto(d.schema, &(*ds)[name]);
      auto* es = r.mutable_ephemeral_resource_schemas();
      for (const auto& [name, e] : t.ephemeralResources) SchemaToProto(e.schema, &(*es)[name]);
      // Clients before list resources and actions do not know these maps
      // and skip them unread.
      auto* ls = r.mutable_list_resource_schemas();
      for (const auto& [name, l] : t.listResources) SchemaToProto(l.schema, &(*ls)[name]);
      auto* as = r.mutable_action_schemas();
      for (const auto& [name, a] : t.actions) SchemaToProto(a.schema, (*as)[name].mutable_schema());
    });
    schemaBytes_ = grpc::Slice(r.SerializeAsString());
  });
  return schemaBytes_;
}

void ProviderService::SetCapabilities(pb::ServerCapabilities* caps) {
  caps->set_plan_destroy(true);
  caps->set_get_provider_schema_optional(true);
  caps->set_generate_resource_config(true);
}

// Asking gRPC whether a call was cancelled polls its completion queue,
// which costs more than many a whole request; HTTP transfers ask several
// times per request. So gRPC is asked at most once per interval and the
// answer kept until the next; a cancellation is noticed that much later.
static constexpr auto kCancelPollInterval = std::chrono::milliseconds(20);

Context ProviderService::CallContext(grpc::ServerContext* ctx) {
  auto stopped = stopped_;
  if (ctx == nullptr) return Context([stopped] { return stopped->load(); });
  struct Poll {
    std::atomic<int64_t> nextNs{0};
    std::atomic<bool> cancelled{false};
  };
  auto poll = std::make_shared<Poll>();
  return Context([ctx, stopped, poll] {
    if (stopped->load() || poll->cancelled.load(std::memory_order_relaxed)) return true;
    int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    int64_t next = poll->nextNs.load(std::memory_order_relaxed);
    if (now < next ||
        !poll->nextNs.compare_exchange_strong(next, now + std::chrono::nanoseconds(kCancelPollInterval).count())) {
      return false;
    }
    if (ctx->IsCancelled()) poll->cancelled.store(true);
    return poll->cancelled.load();
  });
}

ProviderData ProviderService::ResourceData() {
  std::lock_guard lock(mu_);
  return resourceData_;
}
ProviderData ProviderService::DataSourceData() {
  std::lock_guard lock(mu_);
  return dataSourceData_;
}
ProviderData ProviderService::EphemeralResourceData() {
  std::lock_guard lock(mu_);
  return ephemeralResourceData_;
}
ProviderData ProviderService::ListResourceData() {
  std::lock_guard lock(mu_);
  return listResourceData_;
}
ProviderData ProviderService::ActionData() {
  std::lock_guard lock(mu_);
  return actionData_;
}

}  // namespace mq::tf::service

namespace mq::tf {

std::unique_ptr<grpc::Service> NewProviderService(const ProviderFactory& factory) {
  return std::make_unique<service::ProviderService>(factory);
}

}  // namespace mq::tf
