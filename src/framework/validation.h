// The checks every configuration gets before any resource or data source
// sees it, as providers written with the Go framework do them.
#pragma once

#include "framework/diagnostics.h"
#include "framework/schema.h"
#include "framework/value.h"

namespace mq::tf {

// Checks a configuration against the schema's own declarations, descending
// into the objects of nested attribute lists:
//  - a Required attribute that is null (an explicit `null`, or what an
//    import's generated configuration writes) is an error on its path;
//  - a NotEmpty string attribute whose value is the known empty string is an
//    error on its path;
//  - a number in an Int64 attribute that is not a whole 64-bit integer is
//    the conversion error reading it into a model would be;
//  - a Positive number below 1 and a OneOf string outside its words are
//    errors on their paths, with the summaries the attribute declares.
// Unknown values are not checked: they are only known at apply.
Diagnostics ValidateConfigValues(const Schema& schema, const Value& config);

}  // namespace mq::tf
