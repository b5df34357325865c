// The interfaces a provider, its resources and data sources implement, and
// the requests and responses of their operations.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "framework/diagnostics.h"
#include "framework/model.h"
#include "framework/schema.h"
#include "support/context.h"

namespace mq::tf {

// What the provider hands to its resources and data sources after
// configuration: a shared object of any type, with a readable type name for
// messages.
class ProviderData {
 public:
  ProviderData() = default;
  template <class T>
  static ProviderData Of(std::shared_ptr<const T> p, std::string typeName) {
    ProviderData d;
    d.ptr_ = std::move(p);
    d.type_ = std::type_index(typeid(T));
    d.typeName_ = std::move(typeName);
    return d;
  }

  bool empty() const { return ptr_ == nullptr; }
  // The object when it is a T, else nullptr.
  template <class T>
  std::shared_ptr<const T> As() const {
    if (ptr_ == nullptr || type_ != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<const T>(ptr_);
  }
  const std::string& typeName() const { return typeName_; }

 private:
  std::shared_ptr<const void> ptr_;
  std::type_index type_ = std::type_index(typeid(void));
  std::string typeName_;
};

struct MetadataRequest {
  std::string providerTypeName;
};
struct MetadataResponse {
  std::string typeName;
};

struct ConfigureRequest {
  ProviderData providerData;
};
struct ConfigureResponse {
  Diagnostics diagnostics;
};

// Resource operations.
struct CreateRequest {
  Context ctx;
  Data config;
  Data plan;
};
struct CreateResponse {
  Data state;  // starts null
  Diagnostics diagnostics;
};
struct ReadRequest {
  Context ctx;
  Data state;
};
struct ReadResponse {
  Data state;  // starts as the prior state
  Diagnostics diagnostics;
};
struct UpdateRequest {
  Context ctx;
  Data config;
  Data plan;
  Data state;  // prior state
};
struct UpdateResponse {
  Data state;  // starts as the prior state
  Diagnostics diagnostics;
};
struct DeleteRequest {
  Context ctx;
  Data state;
};
struct DeleteResponse {
  Data state;  // becomes null on success
  Diagnostics diagnostics;
};
struct ImportStateRequest {
  Context ctx;
  std::string id;
};
struct ImportStateResponse {
  Data state;  // starts as an object of nulls
  Diagnostics diagnostics;
};
// A plan the framework has made (defaults, unknowns, kept values and the
// replacement paths), shown to the resource before it goes to the CLI.
struct ModifyPlanRequest {
  Context ctx;
  Data config;  // null on destroy
  Data plan;    // null on destroy
  Data state;   // prior state, null on create
  // The plan replaces the object: one of its attributes requires it.
  bool replace = false;
};
struct ModifyPlanResponse {
  Data plan;  // starts as the framework's plan
  Diagnostics diagnostics;
};
struct ValidateConfigRequest {
  Data config;
};
struct ValidateConfigResponse {
  Diagnostics diagnostics;
};

class Resource {
 public:
  virtual ~Resource() = default;
  virtual void Metadata(const MetadataRequest& req, MetadataResponse& resp) = 0;
  virtual Schema GetSchema() = 0;
  virtual void Configure(const ConfigureRequest& req, ConfigureResponse& resp) {}
  virtual void Create(const CreateRequest& req, CreateResponse& resp) = 0;
  virtual void Read(const ReadRequest& req, ReadResponse& resp) = 0;
  virtual void Update(const UpdateRequest& req, UpdateResponse& resp) = 0;
  virtual void Delete(const DeleteRequest& req, DeleteResponse& resp) = 0;
};

// Implemented by resources that can be imported.
class ResourceWithImportState {
 public:
  virtual ~ResourceWithImportState() = default;
  virtual void ImportState(const ImportStateRequest& req, ImportStateResponse& resp) = 0;
};

// Implemented by resources with an identity (see IdentitySchema). The
// framework fills identity data from state in every answer and, when a
// resource is also importable, imports by identity by copying the identity
// into the state; Read then fills the rest.
class ResourceWithIdentity {
 public:
  virtual ~ResourceWithIdentity() = default;
  virtual IdentitySchema GetIdentitySchema() = 0;
};

// Implemented by resources that look at a plan before the CLI shows it, to
// warn about what the apply will or will not do in the panel or to adjust
// the plan: called after the framework's own planning for every plan
// (create, update, replacement and destroy). An error diagnostic fails the
// plan.
class ResourceWithModifyPlan {
 public:
  virtual ~ResourceWithModifyPlan() = default;
  virtual void ModifyPlan(const ModifyPlanRequest& req, ModifyPlanResponse& resp) = 0;
};

// Implemented by resources that check their configuration.
class ResourceWithValidateConfig {
 public:
  virtual ~ResourceWithValidateConfig() = default;
  virtual void ValidateConfig(const ValidateConfigRequest& req, ValidateConfigResponse& resp) = 0;
};

// Data source operations.
struct DataSourceReadRequest {
  Context ctx;
  Data config;
};
struct DataSourceReadResponse {
  Data state;  // starts as the configuration
  Diagnostics diagnostics;
};

class DataSource {
 public:
  virtual ~DataSource() = default;
  virtual void Metadata(const MetadataRequest& req, MetadataResponse& resp) = 0;
  virtual Schema GetSchema() = 0;
  virtual void Configure(const ConfigureRequest& req, ConfigureResponse& resp) {}
  virtual void Read(const DataSourceReadRequest& req, DataSourceReadResponse& resp) = 0;
};

// Ephemeral resource operations. An ephemeral resource is opened, used and
// closed within one run of the CLI: its result reaches neither the plan nor
// the state, so it suits values that must not be stored, such as a console
// URL with its access token. What it must remember between Open, Renew and
// Close travels as opaque private bytes, which the CLI keeps in memory only.
using TimePoint = std::chrono::system_clock::time_point;

struct OpenRequest {
  Context ctx;
  Data config;
};
struct OpenResponse {
  Data result;  // starts as the configuration
  // When the CLI should call Renew, for a result that expires while the run
  // still uses it; unset, Renew is never called.
  std::optional<TimePoint> renewAt;
  std::string privateData;
  Diagnostics diagnostics;
};
struct RenewRequest {
  Context ctx;
  std::string privateData;
};
struct RenewResponse {
  std::optional<TimePoint> renewAt;
  std::string privateData;  // starts as the request's
  Diagnostics diagnostics;
};
struct CloseRequest {
  Context ctx;
  std::string privateData;
};
struct CloseResponse {
  Diagnostics diagnostics;
};

class EphemeralResource {
 public:
  virtual ~EphemeralResource() = default;
  virtual void Metadata(const MetadataRequest& req, MetadataResponse& resp) = 0;
  virtual Schema GetSchema() = 0;
  virtual void Configure(const ConfigureRequest& req, ConfigureResponse& resp) {}
  virtual void Open(const OpenRequest& req, OpenResponse& resp) = 0;
};

// Implemented by ephemeral resources whose result must be kept alive.
class EphemeralResourceWithRenew {
 public:
  virtual ~EphemeralResourceWithRenew() = default;
  virtual void Renew(const RenewRequest& req, RenewResponse& resp) = 0;
};

// Implemented by ephemeral resources that release something when the CLI is
// done with them.
class EphemeralResourceWithClose {
 public:
  virtual ~EphemeralResourceWithClose() = default;
  virtual void Close(const CloseRequest& req, CloseResponse& resp) = 0;
};

// Implemented by ephemeral resources that check their configuration.
class EphemeralResourceWithValidateConfig {
 public:
  virtual ~EphemeralResourceWithValidateConfig() = default;
  virtual void ValidateConfig(const ValidateConfigRequest& req, ValidateConfigResponse& resp) = 0;
};

// Provider operations.
struct ProviderMetadataResponse {
  std::string typeName;
  std::string version;
};
struct ProviderConfigureRequest {
  Context ctx;
  Data config;
  // The CLI's version as it reports it (empty when it does not).
  std::string terraformVersion;
};
struct ProviderConfigureResponse {
  Diagnostics diagnostics;
  ProviderData resourceData;
  ProviderData dataSourceData;
  ProviderData ephemeralResourceData;
};

using ResourceFactory = std::function<std::unique_ptr<Resource>()>;
using DataSourceFactory = std::function<std::unique_ptr<DataSource>()>;
using EphemeralResourceFactory = std::function<std::unique_ptr<EphemeralResource>()>;

class Provider {
 public:
  virtual ~Provider() = default;
  virtual void Metadata(ProviderMetadataResponse& resp) = 0;
  virtual Schema GetSchema() = 0;
  virtual void Configure(const ProviderConfigureRequest& req, ProviderConfigureResponse& resp) = 0;
  virtual std::vector<ResourceFactory> Resources() = 0;
  virtual std::vector<DataSourceFactory> DataSources() = 0;
  virtual std::vector<EphemeralResourceFactory> EphemeralResources() { return {}; }
};

using ProviderFactory = std::function<std::unique_ptr<Provider>()>;

}  // namespace mq::tf
