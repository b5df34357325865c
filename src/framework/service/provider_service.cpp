#include "framework/service/provider_service.h"

#include <chrono>

#include "framework/server.h"

namespace mq::tf::service {

namespace {

// Makes each type of `factories` once, names it by its Metadata and enters
// in `table` what `entry` makes of it (the factory, the type, its name).
template <class Factory, class Table, class Entry>
void Gather(const std::vector<Factory>& factories, const MetadataRequest& req, Table& table, Entry entry) {
  for (const auto& f : factories) {
    auto type = f();
    MetadataResponse m;
    type->Metadata(req, m);
    table.emplace(m.typeName, entry(f, *type, m.typeName));
  }
}

// The same for the types whose entry is their factory and their schema.
template <class Factory, class Table>
void Gather(const std::vector<Factory>& factories, const MetadataRequest& req, Table& table) {
  Gather(factories, req, table, [](const Factory& f, auto& type, const std::string&) {
    return typename Table::mapped_type{f, type.GetSchema()};
  });
}

}  // namespace

ProviderService::~ProviderService() {
  if (preparing_.joinable()) preparing_.join();
}

void ProviderService::PrepareInBackground() {
  if (preparing_.joinable()) return;
  preparing_ = std::thread([this] {
    // Only the tables, which every call needs: the schema's answer is
    // encoded when asked for, and a CLI that has the schema already does
    // not ask the later processes of a command. Tables that could not be
    // gathered are gathered again by the next call that needs them, which
    // reports the error.
    try {
      tables();
    } catch (...) {  // NOLINT(bugprone-empty-catch): reported by the call that retries
    }
  });
}

const TypeTables& ProviderService::tables() {
  std::call_once(tablesOnce_, [this] {
    ProviderMetadataResponse meta;
    provider_->Metadata(meta);
    tables_.typeName = meta.typeName;
    tables_.providerSchema = provider_->GetSchema();
    MetadataRequest mreq{meta.typeName};
    Gather(provider_->Resources(), mreq, tables_.resources,
           [this](const ResourceFactory& f, Resource& r, const std::string& typeName) {
             ResourceType rt{f, r.GetSchema(), std::nullopt, dynamic_cast<ResourceWithModifyPlan*>(&r) != nullptr};
             if (auto* withIdentity = dynamic_cast<ResourceWithIdentity*>(&r)) {
               rt.identity = withIdentity->GetIdentitySchema();
               for (auto& p : rt.identity->Problems(rt.schema))
                 tables_.identityProblems.push_back(typeName + ": " + p);
             }
             return rt;
           });
    Gather(provider_->DataSources(), mreq, tables_.dataSources);
    Gather(provider_->EphemeralResources(), mreq, tables_.ephemeralResources);
    Gather(provider_->ListResources(), mreq, tables_.listResources);
    Gather(provider_->Actions(), mreq, tables_.actions);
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

std::unique_ptr<grpc::Service> NewProviderService(const ProviderFactory& factory, Preparation preparation) {
  auto made = std::make_unique<service::ProviderService>(factory);
  if (preparation == Preparation::kInBackground) made->PrepareInBackground();
  return made;
}

}  // namespace mq::tf
