/*
 * Holds the steps that resources and data sources repeat around an API call: taking over the
 * client, building queries and identifiers, and turning a failed call into a diagnostic. Failures
 * pass along one chain: IsNotFound recognises a 404, FailureUnlessGone decides whether it means
 * the object is gone, and ReadFailed or DeletedUnlessFailed acts on that verdict. Imports run from
 * ImportComposite through SplitImportID and ParseImportID, and attributes are set after the whole
 * identifier has parsed. The functions keep no state of their own, so a caller must heed a false
 * result and stop.
 */
#include "provider/common.h"

#include <chrono>

#include "support/message_format.h"

namespace mq::provider {

void ConfigureClient(const tf::ConfigureRequest& req, tf::ConfigureResponse& resp, ClientPtr& client,
                     ConfigureDetail detail, ConfiguredKind kind) {
  if (req.providerData.empty()) return;
  if (auto c = req.providerData.As<client::Client>()) {
    client = std::move(c);
    return;
  }
  std::string text = "Expected *client.Client, got: " + req.providerData.typeName() + ".";
  if (detail == ConfigureDetail::AskToReport) text += " Please report this issue to the provider developers.";
  // Resource is the starting value and each test below replaces it for one other kind, so a kind
  // without a test here is reported as a resource.
  const char* summary = "Unexpected Resource Configure Type";
  if (kind == ConfiguredKind::DataSource) summary = "Unexpected Data Source Configure Type";
  if (kind == ConfiguredKind::EphemeralResource) summary = "Unexpected Ephemeral Resource Configure Type";
  if (kind == ConfiguredKind::ListResource) summary = "Unexpected List Resource Configure Type";
  if (kind == ConfiguredKind::Action) summary = "Unexpected Action Configure Type";
  resp.diagnostics.AddError(summary, text);
}

std::string ResultsQueryParam(const tf::Int64& results) {
  // A known number goes out as it is, with no range check here: 50 gives "results=50" and 0 gives
  // "results=0".
  return "results=" + std::to_string(results.IsKnown() ? results.Get() : 300);
}

bool UsableIdentifier(const tf::String& value, const char* attribute, tf::Diagnostics& diags) {
  // Just the empty text is refused; a single space passes.
  if (value.Get().empty()) {
    diags.AddAttributeError(tf::Path::Root(attribute), "Invalid Attribute Value Length",
                            std::string("Attribute ") + attribute +
                                " string length must be at least 1, got: 0. It names the object in the panel's "
                                "API path, so no request was sent.");
    return false;
  }
  return true;
}

tf::String KeepCaseOf(const tf::String& mine, const std::string& panel) {
  // Equal sizes let the loop below index both texts with one counter; "ab" against "abc" already
  // returns the panel's text here.
  if (!mine.IsKnown() || mine.Get().size() != panel.size()) return tf::String::Known(panel);
  // Folds A to Z by hand, so the result does not depend on the locale and bytes outside ASCII must
  // match exactly: "ETH0" equals "eth0", but "É" differs from "é".
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (size_t i = 0; i < panel.size(); i++) {
    if (lower(mine.Get()[i]) != lower(panel[i])) return tf::String::Known(panel);
  }
  return mine;
}

int64_t UnixNanos() {
  // The system clock can be set back, so a later call is not sure to return a larger number.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string ComposeID(std::initializer_list<std::string_view> parts, char separator) {
  std::string out;
  for (auto p : parts) {
    // The test looks at the text so far, not at the position, so leading empty parts leave no
    // separator: {"", "5"} gives "5", while {"5", ""} gives "5-".
    if (!out.empty()) out += separator;
    out.append(p);
  }
  return out;
}

bool ParseImportID(const std::string& id, const char* detailPrefix, const char* detailMiddle, int64_t& out,
                   tf::Diagnostics& diags) {
  auto r = message_format::ParseInt64(id);
  if (!r) {
    diags.AddError("Invalid Import ID",
                   std::string(detailPrefix) + message_format::Quote(id) + detailMiddle + r.error().message());
    return false;
  }
  // Written on success alone; after a failure the caller's variable still holds its earlier value.
  out = *r;
  return true;
}

bool SplitImportID(const std::string& id, char separator, size_t count, const char* form,
                   std::vector<std::string>& parts, tf::Diagnostics& diags) {
  parts.clear();
  size_t start = 0;
  // Stops one part short of count, so the rest of the text becomes the last part: with '/' and
  // count 2, "5/7/8" gives "5" and "7/8". Adding 1 on the left rather than subtracting it from
  // count avoids unsigned wrap-around for a count of 0.
  while (parts.size() + 1 < count) {
    size_t at = id.find(separator, start);
    if (at == std::string::npos) break;
    parts.push_back(id.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(id.substr(start));
  bool ok = parts.size() == count;
  // The right number of parts is not enough: "5/" splits into "5" and "", and the empty second
  // part makes it fail.
  for (const auto& p : parts) ok = ok && !p.empty();
  if (!ok) {
    diags.AddError("Invalid Import ID", std::string("Expected an import ID of the form ") + form + ", got " +
                                            message_format::Quote(id) + ".");
    parts.clear();
  }
  return ok;
}

void ImportComposite(const std::string& id, char separator, std::initializer_list<ImportPart> parts,
                     tf::ImportStateResponse& resp) {
  std::string form;
  for (const auto& p : parts) {
    if (!form.empty()) form += separator;
    form += p.attribute;
  }
  std::vector<std::string> texts;
  if (!SplitImportID(id, separator, parts.size(), form.c_str(), texts, resp.diagnostics)) return;
  // Values are collected before the state is touched, so with "5/abc" and two number parts the
  // failure of "abc" leaves the first attribute unset too.
  std::vector<tf::Value> values;
  values.reserve(parts.size());
  size_t i = 0;
  for (const auto& p : parts) {
    const std::string& text = texts[i++];
    if (!p.numberPrefix) {
      values.push_back(tf::Value::String(text));
      continue;
    }
    int64_t n = 0;
    if (!ParseImportID(text, p.numberPrefix, " as an integer: ", n, resp.diagnostics)) return;
    values.push_back(tf::Value::Int(n));
  }
  i = 0;
  // Both loops walk parts in the same order, which is what pairs values[i] with its attribute.
  for (const auto& p : parts)
    resp.diagnostics.Append(resp.state.SetAttributeValue(p.attribute, std::move(values[i++])));
}

void AddCallError(tf::Diagnostics& diags, const Error& err, const Failure& request, const Failure& parse) {
  // The prefix is joined to the message without a separator, so it must bring its own; an empty
  // one leaves the message alone.
  const Failure& f = client::IsDecodeError(err) ? parse : request;
  diags.AddError(f.summary, f.detailPrefix + err.message());
}

void ReadFailed(const Context& ctx, const client::Client& client, const Error& err, const Failure& request,
                const Failure& parse, tf::ReadResponse& resp) {
  auto failure = FailureUnlessGone(ctx, client, err);
  if (!failure) {
    resp.state.RemoveResource();
    return;
  }
  // Reports the error that came back, not err, because an unconfirmed 404 carries its explanation
  // there.
  AddCallError(resp.diagnostics, *failure, request, parse);
}

bool DeletedUnlessFailed(const Context& ctx, const client::Client& client, const Status& result,
                         const Failure& failure, tf::Diagnostics& diags) {
  if (result) return true;
  auto error = FailureUnlessGone(ctx, client, result.error());
  if (!error) return true;
  diags.AddError(failure.summary, failure.detailPrefix + error->message());
  return false;
}

bool IsNotFound(const Error& err) {
  const auto* api = err.As<client::APIError>();
  return api != nullptr && api->IsNotFound();
}

std::optional<Error> FailureUnlessGone(const Context& ctx, const client::Client& client, const Error& err) {
  // Errors other than a 404 leave here, before the API root is asked about.
  if (!IsNotFound(err)) return err;
  Status confirmed = client.ConfirmAPIBase(ctx);
  if (confirmed.ok()) return std::nullopt;
  return Error::New(err.message() + "\n\nThe panel answered 404, but " + confirmed.error().message() +
                    ". The 404 was not taken to mean that the object is gone: nothing was removed from state. "
                    "Check the provider's endpoint.");
}

void KeptStateResource::Read(const tf::ReadRequest& req, tf::ReadResponse& resp) {
  resp.diagnostics.Append(resp.state.SetValue(req.state.raw()));
}

void WarnMissingInAnswer(tf::Diagnostics& diags, const std::string& request,
                         const std::vector<std::string>& missing) {
  if (missing.empty()) return;
  std::string names;
  for (size_t i = 0; i < missing.size(); ++i) {
    // The last name is joined with "and", earlier ones with commas: three names read "`a`, `b` and
    // `c`", two read "`a` and `b`".
    if (i > 0) names += i + 1 == missing.size() ? " and " : ", ";
    names += "`" + missing[i] + "`";
  }
  const bool one = missing.size() == 1;
  diags.AddWarning("Panel Answer Without " + std::string(one ? "Value" : "Values"),
                   "The panel accepted " + request + ", but its answer carried no " + names +
                       " (it was empty, or not the record expected, or held an empty value). The state records " +
                       (one ? "it as an empty string" : "them as empty strings") + ", so whatever uses " +
                       (one ? "it" : "them") +
                       " gets an empty text; change `triggers` to replace the resource and ask again.");
}

void UpdateNotSupported(std::string_view typeName, tf::UpdateResponse& resp) {
  resp.diagnostics.AddError("Update Not Supported", "All attributes of " + std::string(typeName) +
                                                        " require replacement. This function should not be called.");
}

void TriggerResource::Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) {
  resp.diagnostics.Append(resp.state.SetValue(req.plan.raw()));
}

std::string TriggerID(std::initializer_list<std::string_view> parts) {
  std::string out = ComposeID(parts);
  // Without key parts the identifier is the time alone, with no leading dash.
  if (!out.empty()) out += '-';
  return out + std::to_string(UnixNanos());
}

}  // namespace mq::provider
