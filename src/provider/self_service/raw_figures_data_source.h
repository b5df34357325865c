// The per-user, per-group self-service figures whose layout the panel does
// not fix: the answer is handed to the configuration as its own text, for
// jsondecode() to take apart, so nothing here decodes or re-encodes it.
#pragma once

#include <memory>
#include <string>

#include "provider/common.h"

namespace mq::provider {

// One kind of figures, as a type with:
//   kSuffix, kDescription         type-name suffix and top-level description
//   kUserDescription, kGroupDescription
//   kAttribute, kAttributeDescription   the String attribute holding the body
//   kPath                         the path word: "/selfService/<kPath>/byUser/..."
//   kReadSummary                  the diagnostic of a failed request
template <class Kind>
struct RawFiguresModel {
  tf::Int64 UserID;
  tf::Int64 GroupID;
  tf::String Body;
  static auto Fields() {
    return std::make_tuple(tf::Field("user_id", &RawFiguresModel::UserID),
                           tf::Field("group_id", &RawFiguresModel::GroupID),
                           tf::Field(Kind::kAttribute, &RawFiguresModel::Body));
  }
};

template <class Kind>
class RawFiguresDataSource final : public DataSourceBase {
 public:
  RawFiguresDataSource() : DataSourceBase(Kind::kSuffix, ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema(Kind::kDescription, {Attr::Int64("user_id", Kind::kUserDescription).Required(),
                                           Attr::Int64("group_id", Kind::kGroupDescription).Required(),
                                           Attr::String(Kind::kAttribute, Kind::kAttributeDescription).Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    RawFiguresModel<Kind> m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    const std::string path = std::string("/selfService/") + Kind::kPath + "/byUser/" +
                             std::to_string(m.UserID.Get()) + "/group/" + std::to_string(m.GroupID.Get());
    auto body = client_->Get(req.ctx, path);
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
