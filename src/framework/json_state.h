// Values from JSON, as the CLI sends stored state.
#pragma once

#include <string_view>

#include "framework/value.h"
#include "support/error.h"

namespace mq::tf {

// Decodes JSON text as a value of `type`. Object attributes the type does not
// have are ignored, attributes the text lacks become null: stored state may
// have been written by another version of the schema.
Result<Value> ValueFromJSON(std::string_view text, const Type& type);

}  // namespace mq::tf
