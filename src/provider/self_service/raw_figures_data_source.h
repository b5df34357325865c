// The per-user, per-group self-service figures whose layout the panel does
// not fix: the answer is handed to the configuration as its own text, for
// jsondecode() to take apart, so nothing here decodes or re-encodes it.
#pragma once

#include <memory>
#include <string>

#include "client/self_service.h"
#include "provider/common.h"

namespace mq::provider {

// One kind of figures, as a type with:
//   kSuffix, kDescription         type-name suffix and top-level description
//   kUserDescription, kGroupDescription
//   kAttribute, kAttributeDescription   the String attribute holding the body
//   kGet                          the client call that fetches the figures
//   kReadSummary                  the diagnostic of a failed request
template <class Kind>
struct RawFiguresModel {
  tf::Int64 UserID;
  tf::Int64 GroupID;
  tf::String Body;

  [[gnu::cold]] static const auto& Fields() {
    using M = RawFiguresModel;
    static const auto fields = tf::Fields(
        tf::Field("user_id", &M::UserID, Kind::kUserDescription).Required(),
        tf::Field("group_id", &M::GroupID, Kind::kGroupDescription).Required(),
        tf::Field(Kind::kAttribute, &M::Body, Kind::kAttributeDescription).Computed());
    return fields;
  }
};

template <class Kind>
class RawFiguresDataSource final : public DataSourceBase {
 public:
  RawFiguresDataSource() : DataSourceBase(Kind::kSuffix, ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override { return tf::SchemaOf<RawFiguresModel<Kind>>(Kind::kDescription); }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    RawFiguresModel<Kind> m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto body = Kind::kGet(*client_, req.ctx, m.UserID.Get(), m.GroupID.Get());
    if (!body) {
      resp.diagnostics.AddError(Kind::kReadSummary, body.error().message());
      return;
    }
    // Any body with a status below 400 is accepted; a 204 gives "".
    m.Body = tf::String::Known(std::move(body).value());
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace mq::provider
