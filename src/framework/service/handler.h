// What every handler of the protocol service does the same way: answer with
// an error, decode what the CLI sent, find the type a call names, and make
// sure nothing escapes a handler.
#pragma once

#include <chrono>
#include <exception>
#include <string>
#include <string_view>

#include <grpcpp/support/status.h>

#include "framework/service/convert.h"
#include "support/log.h"

namespace mq::tf::service {

template <class Resp>
void Finish(const Diagnostics& diags, Resp* resp) {
  DiagnosticsToProto(diags, resp->mutable_diagnostics());
}

template <class Resp>
void AddError(Resp* resp, const std::string& summary, const std::string& detail) {
  Diagnostics d;
  d.AddError(summary, detail);
  Finish(d, resp);
}

// The value `dv` of `schema`'s type in `out`; else "Unable to Read Request
// Data", naming `what` was sent.
template <class Resp>
bool Decode(const pb::DynamicValue& dv, const Schema& schema, Value& out, const char* what, Resp* resp) {
  auto v = DecodeDynamic(dv, schema.type());
  if (!v) {
    AddError(resp, "Unable to Read Request Data",
             std::string("The ") + what + " sent by the CLI could not be decoded: " + v.error().message());
    return false;
  }
  out = std::move(v).value();
  return true;
}

// The type named `name` among `types`; else "<Kind> Type Not Found".
template <class Types, class Resp>
const typename Types::mapped_type* FindType(const Types& types, const std::string& name, const char* kind,
                                            const char* kindInText, Resp* resp) {
  auto it = types.find(name);
  if (it == types.end()) {
    AddError(resp, std::string(kind) + " Type Not Found",
             std::string("No ") + kindInText + " type named " + name + " is offered by this provider.");
    return nullptr;
  }
  return &it->second;
}

// What the log line of a call names besides the call itself.
struct Rpc {
  const char* name;
  const char* key = nullptr;
  std::string_view value;
};

// One DEBUG line per call once it is answered.
void LogServed(const Rpc& rpc, std::chrono::steady_clock::time_point started, int errors);

template <class Resp>
int ErrorCount(const Resp* resp) {
  int n = 0;
  for (const auto& d : resp->diagnostics())
    if (d.severity() == pb::Diagnostic::ERROR) n++;
  return n;
}

// Whatever fails inside a handler becomes an error diagnostic: nothing may
// escape to gRPC or end the process. An Rpc without a name is not logged.
template <class Resp, class Fn>
grpc::Status Guard(Resp* resp, const Rpc& rpc, Fn&& fn) {
  const bool logging = rpc.name != nullptr && log::Enabled(log::Level::Debug);
  const auto started = logging ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  try {
    fn();
  } catch (const std::exception& e) {
    AddError(resp, "Internal Provider Error",
             std::string("The provider failed unexpectedly: ") + e.what() + ". Please report this issue.");
  } catch (...) {
    AddError(resp, "Internal Provider Error", "The provider failed unexpectedly. Please report this issue.");
  }
  if (logging) LogServed(rpc, started, ErrorCount(resp));
  return grpc::Status::OK;
}

}  // namespace mq::tf::service
