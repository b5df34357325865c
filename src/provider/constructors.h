// Constructors of every resource, data source, ephemeral resource, list
// resource and action type, each defined in its own file and declared in its
// family's `<family>_types.h`.
#pragma once

#include "provider/account/account_types.h"
#include "provider/catalogue/catalogue_types.h"
#include "provider/networking/networking_types.h"
#include "provider/self_service/self_service_types.h"
#include "provider/server/server_types.h"
