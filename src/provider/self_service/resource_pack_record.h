// The panel's resource pack record mapped onto the models that show a pack:
// the resource and the data source.
#pragma once

#include "client/self_service.h"
#include "framework/model.h"

namespace mq::provider {

// What the panel tells about a pack besides its ID: the resource asks for
// the pack by the ID its state holds, the data source by the one configured.
template <class M>
void FillFromResourcePack(const client::SelfServiceResourcePackData& d, M& m) {
  m.Name = tf::String::Known(d.Name);
  m.UserID = tf::Int64::Known(d.UserID);
  m.PackID = tf::Int64::Known(d.PackID);
}

}  // namespace mq::provider
