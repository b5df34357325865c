// The configuration a user would write for an object already in the state,
// for the CLI's generated configuration of imported objects.
#pragma once

#include "framework/schema.h"
#include "framework/value.h"

namespace mq::tf {

// The state with what a configuration does not hold set to null: computed
// attributes that cannot be configured, and values equal to their static
// default. Everything else stays as the state has it, so that a plan of the
// result proposes no change. A Required attribute that the state lacks stays
// null: the CLI writes it as a required argument without a value, which the
// next validate reports by name, rather than a value made up here.
Value ConfigFromState(const Schema& schema, const Value& state);

}  // namespace mq::tf
