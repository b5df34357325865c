// What the provider's resources and data sources share: receiving the API
// client, type names, page-size query, path segments, composed identifiers,
// import identifiers and the trigger-style resource shape. It includes the
// client itself but no family of the API: each type's file includes the
// family it calls, so a change to one family rebuilds only its users.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "framework/resource.h"

namespace mq::provider {

using ClientPtr = std::shared_ptr<const client::Client>;

// The readable name of the client type in "got: %T" messages.
inline constexpr const char* kClientTypeName = "*client.Client";

// Which detail a type reports when Configure receives provider data of
// another type: the type it got, and for AskToReport the request to report
// the issue as well.
enum class ConfigureDetail { AskToReport, TypeOnly };

// What is being configured, which names the diagnostic of a wrong type.
enum class ConfiguredKind { Resource, DataSource, EphemeralResource, ListResource, Action };

// Stores the client from the provider data. Without data (the CLI validates
// configurations before configuring the provider) no diagnostic is added and
// the client stays the unconfigured stand-in, whose requests fail cleanly.
void ConfigureClient(const tf::ConfigureRequest& req, tf::ConfigureResponse& resp, ClientPtr& client,
                     ConfigureDetail detail, ConfiguredKind kind);

// Base of every resource, data source and ephemeral resource: holds the
// client and composes the type name from the provider's and the suffix.
template <class Interface, ConfiguredKind Kind>
class TypeBase : public Interface {
 public:
  TypeBase(std::string suffix, ConfigureDetail detail) : suffix_(std::move(suffix)), detail_(detail) {}
  void Metadata(const tf::MetadataRequest& req, tf::MetadataResponse& resp) override {
    resp.typeName = req.providerTypeName + suffix_;
  }
  void Configure(const tf::ConfigureRequest& req, tf::ConfigureResponse& resp) override {
    ConfigureClient(req, resp, client_, detail_, Kind);
  }

 protected:
  ClientPtr client_ = client::Client::Unconfigured();

 private:
  std::string suffix_;
  ConfigureDetail detail_;
};

using ResourceBase = TypeBase<tf::Resource, ConfiguredKind::Resource>;
using DataSourceBase = TypeBase<tf::DataSource, ConfiguredKind::DataSource>;
using EphemeralResourceBase = TypeBase<tf::EphemeralResource, ConfiguredKind::EphemeralResource>;
using ListResourceBase = TypeBase<tf::ListResource, ConfiguredKind::ListResource>;
using ActionBase = TypeBase<tf::Action, ConfiguredKind::Action>;

// "results=%d": the configured page size, 300 when null or unknown.
std::string ResultsQueryParam(const tf::Int64& results);

// Whether a text identifier taken from `attribute` can name an object in a
// request. An empty one would leave an empty path segment, so the request
// cannot be sent: adds an error on the attribute's path and returns false.
// (Known empty values are refused at validation already; this catches those
// known only at apply, and states written before.)
bool UsableIdentifier(const tf::String& value, const char* attribute, tf::Diagnostics& diags);

// The panel's text for an attribute it may store in another letter case:
// `mine` (the configured or prior value) when the two differ only in ASCII
// letter case, else the panel's. Any other difference reaches the state.
tf::String KeepCaseOf(const tf::String& mine, const std::string& panel);

// Current wall-clock time in Unix nanoseconds.
int64_t UnixNanos();

// Parts joined by `separator`, e.g. ComposeID({"5", "reboot"}) == "5-reboot"
// and ComposeID({"5", "ipv4", "2"}, '/') == "5/ipv4/2".
std::string ComposeID(std::initializer_list<std::string_view> parts, char separator = '-');

// Parses an import identifier as a base-10 int64; on failure adds
// "Invalid Import ID" with the detail detailPrefix + %q + detailMiddle + %s,
// e.g. "Could not parse server ID " and " as an integer: ".
bool ParseImportID(const std::string& id, const char* detailPrefix, const char* detailMiddle, int64_t& out,
                   tf::Diagnostics& diags);

// Splits a composite import identifier into exactly `count` non-empty parts
// at `separator` (the last part keeps any further separators); otherwise adds
// "Invalid Import ID" with the detail "Expected an import ID of the form
// <form>, got %q."
bool SplitImportID(const std::string& id, char separator, size_t count, const char* form,
                   std::vector<std::string>& parts, tf::Diagnostics& diags);

// One part of a composite import identifier: the attribute it sets, and
// for a number the start of the detail when it does not parse (say, "Could
// not parse server ID "); a part without one is text.
struct ImportPart {
  const char* attribute;
  const char* numberPrefix = nullptr;
};

// Imports by a composite identifier: `parts` joined by `separator`, say
// "server_id/id". Sets each part's attribute in the state; otherwise adds
// the diagnostic of SplitImportID, or of ParseImportID for the first number
// that does not parse (detail "... as an integer: ..."), and sets nothing.
void ImportComposite(const std::string& id, char separator, std::initializer_list<ImportPart> parts,
                     tf::ImportStateResponse& resp);

// Whether the error is an API error with status 404 anywhere in its chain.
bool IsNotFound(const Error& err);

// For a Read that drops its resource on a 404 and a Delete that counts a
// 404 as done: nothing when `err` means the object is gone, otherwise the
// error to report. A 404 means gone only from a panel whose API root
// answers (Client::ConfirmAPIBase, asked once per client): an endpoint with
// a wrong path answers 404 to everything, and taking that as gone would
// forget every object or report a destroy that deleted nothing. An
// untrusted 404 becomes an error that names the API root and says that
// nothing was removed from state; any other error is returned as it is.
std::optional<Error> FailureUnlessGone(const Context& ctx, const client::Client& client, const Error& err);

// The diagnostic of one way a call can fail: its summary and the text put
// before the error's message in the detail.
struct Failure {
  std::string summary;
  std::string detailPrefix;
};

// Adds the diagnostic of a failed typed call: `parse` when the panel's
// answer did not decode as the call's record, `request` for anything else.
void AddCallError(tf::Diagnostics& diags, const Error& err, const Failure& request, const Failure& parse);

// The end of a Read whose call failed with `err`: the resource leaves the
// state when `err` means it is gone (FailureUnlessGone), otherwise the
// call's error is added (AddCallError).
void ReadFailed(const Context& ctx, const client::Client& client, const Error& err, const Failure& request,
                const Failure& parse, tf::ReadResponse& resp);

// The check of a Delete's call: true when it succeeded or the object is
// gone; otherwise adds `failure` with the error's message (what
// FailureUnlessGone makes of it) and returns false.
bool DeletedUnlessFailed(const Context& ctx, const client::Client& client, const Status& result,
                         const Failure& failure, tf::Diagnostics& diags);

// A list call's items mapped, in order, to list elements; an empty
// collection gives an empty, known list. On failure adds the call's error
// and returns false.
template <class Data, class Item, class MapFn>
bool ToList(const Result<std::vector<Data>>& items, const Failure& request, const Failure& parse,
            tf::Diagnostics& diags, tf::List<Item>& out, MapFn map) {
  if (!items) {
    AddCallError(diags, items.error(), request, parse);
    return false;
  }
  std::vector<Item> elements;
  elements.reserve(items->size());
  for (const auto& d : *items) elements.push_back(map(d));
  out = tf::List<Item>::Known(std::move(elements));
  return true;
}

// Implemented by resources whose replacement or destroy is not "destroyed
// and created anew" in the panel: the docs' planning section says what
// really happens.
class DocumentedPlanning {
 public:
  virtual ~DocumentedPlanning() = default;
  // What replacing the resource does, after "changing it forces
  // replacement: ".
  virtual std::string ReplacementNote() const = 0;
  // What destroying the resource does in the panel, after "Destroy: ".
  virtual std::string DestroyNote() const = 0;
};

// Base of resources whose refresh does not ask the panel: the state stays
// as it is.
class KeptStateResource : public ResourceBase {
 public:
  using ResourceBase::ResourceBase;
  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override;
};

// The shared shape of resources that perform an action once: Read keeps the
// state, Update stores the plan, Delete calls nothing. Every input forces
// replacement, so the state always describes an action that was performed.
// Subclasses implement Create (one API call) and the schema.
class TriggerResource : public KeptStateResource, public DocumentedPlanning {
 public:
  using KeptStateResource::KeptStateResource;
  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override;
  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {}
  std::string ReplacementNote() const override {
    return "the resource is replaced, which performs its action again with the new values; nothing is undone "
           "first.";
  }
  std::string DestroyNote() const override { return "nothing is sent to the panel: what the action did stays done."; }
};

// Warns that the panel accepted `request` (say, "the token for user
// \"ext-1\"") but its answer carried no value for the attributes named in
// `missing` (empty when nothing is missing: no warning), which the state
// then records as empty strings.
void WarnMissingInAnswer(tf::Diagnostics& diags, const std::string& request, const std::vector<std::string>& missing);

// The Update of a resource whose every attribute requires replacement,
// which the CLI never calls.
void UpdateNotSupported(std::string_view typeName, tf::UpdateResponse& resp);

// The same shared attributes as rows of a model's table.
template <class M>
auto ResultsField(tf::Int64 M::*member) {
  return tf::Field("results", member, "Maximum number of results to return. Defaults to 300.").Optional();
}
// The `id` a single-object data source is asked for.
template <class M>
auto LookupIDField(tf::Int64 M::*member, std::string description) {
  return tf::Field("id", member, std::move(description)).Required();
}
template <class M>
auto TriggerIDField(tf::String M::*member, std::string description) {
  return tf::Field("id", member, std::move(description)).Computed().UseStateForUnknown();
}
template <class M>
auto TriggersField(tf::Map<tf::String> M::*member, std::string description) {
  return tf::Field("triggers", member, std::move(description)).Optional().RequiresReplace();
}

// The identifier of a trigger-style resource: the key parts and the creation
// time in Unix nanoseconds, joined by "-".
std::string TriggerID(std::initializer_list<std::string_view> parts);

}  // namespace mq::provider
