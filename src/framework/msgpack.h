// The CLI's msgpack encoding of values (DynamicValue.msgpack).
#pragma once

#include <string>
#include <string_view>

#include "framework/value.h"
#include "support/error.h"

namespace mq::tf::msgpack {

// Decodes `bytes` as a value of type `type`. Any extension value decodes as
// unknown (plain and refined unknowns alike). Objects must hold exactly the
// attributes of their type.
Result<Value> Decode(std::string_view bytes, const Type& type);

// Encodes a value; unknowns as the plain unknown extension.
std::string Encode(const Value& value);
void EncodeTo(std::string& out, const Value& value);

}  // namespace mq::tf::msgpack
