// Conversion between the plugin protocol's messages and the framework's
// values, schemas and diagnostics. The handlers of the protocol service use
// these and nothing else of the wire form's details.
#pragma once

#include "framework/diagnostics.h"
#include "framework/resource.h"
#include "framework/schema.h"
#include "framework/value.h"
#include "support/error.h"
#include "tfplugin6.pb.h"

namespace mq::tf::service {

namespace pb = ::tfplugin6;
using RepeatedDiags = google::protobuf::RepeatedPtrField<pb::Diagnostic>;

// Protocol strings must be valid UTF-8: text that is not is repaired.
std::string ValidUTF8(const std::string& text);

void PathToProto(const Path& p, pb::AttributePath* out);
// Protocol strings must be valid UTF-8: texts that are not are repaired.
void DiagnosticsToProto(const Diagnostics& diags, RepeatedDiags* out);
void SchemaToProto(const Schema& s, pb::Schema* out);
void IdentitySchemaToProto(const IdentitySchema& s, pb::ResourceIdentitySchema* out);

// A value sent by the CLI, as msgpack or JSON; neither is a null.
Result<Value> DecodeDynamic(const pb::DynamicValue& dv, const Type& type);
void EncodeDynamic(const Value& v, pb::DynamicValue* out);

void TimestampToProto(TimePoint t, pb::Timestamp* out);

}  // namespace mq::tf::service
