// Diagnostics and attribute paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mq::tf {

// A path to an attribute: attribute names, list indexes and map keys.
class Path {
 public:
  // kind decides which field counts: name for Attribute and Key, index for Index.
  struct Step {
    enum Kind { Attribute, Index, Key } kind;
    std::string name;  // attribute name or map key
    int64_t index = 0;
  };

  Path() = default;
  static Path Root(std::string attribute) { return Path().Attr(std::move(attribute)); }
  // Returns a longer copy and leaves this path as it was, so one prefix can serve several
  // branches. Root("rules").Index(0).Attr("port") is rules[0].port.
  Path Attr(std::string name) const {
    Path p = *this;
    p.steps_.push_back({Step::Attribute, std::move(name), 0});
    return p;
  }
  Path Index(int64_t i) const {
    Path p = *this;
    p.steps_.push_back({Step::Index, {}, i});
    return p;
  }
  Path Key(std::string k) const {
    Path p = *this;
    p.steps_.push_back({Step::Key, std::move(k), 0});
    return p;
  }

  const std::vector<Step>& steps() const { return steps_; }
  bool empty() const { return steps_.empty(); }
  std::string String() const;  // e.g. rules[0].port

  bool operator==(const Path& o) const;

 private:
  std::vector<Step> steps_;
};

struct Diagnostic {
  enum class Severity { Error, Warning } severity = Severity::Error;
  std::string summary;
  std::string detail;
  // Unset when no attribute is concerned. This differs from an empty Path, which a conversion
  // error at the root of a value carries.
  std::optional<Path> path;
};

// Collects errors and warnings in the order they are added. Adding an error does not interrupt
// anything; callers have to ask HasError().
class Diagnostics {
 public:
  void AddError(std::string summary, std::string detail) {
    items_.push_back({Diagnostic::Severity::Error, std::move(summary), std::move(detail), std::nullopt});
  }
  void AddAttributeError(Path path, std::string summary, std::string detail) {
    items_.push_back({Diagnostic::Severity::Error, std::move(summary), std::move(detail), std::move(path)});
  }
  // Warnings reach the user as they are and stop nothing: the CLI shows
  // them beside the plan or the apply's result.
  void AddWarning(std::string summary, std::string detail) {
    items_.push_back({Diagnostic::Severity::Warning, std::move(summary), std::move(detail), std::nullopt});
  }
  void AddAttributeWarning(Path path, std::string summary, std::string detail) {
    items_.push_back({Diagnostic::Severity::Warning, std::move(summary), std::move(detail), std::move(path)});
  }
  // `other` must be another object: vector::insert does not accept a range of the vector it
  // inserts into.
  void Append(const Diagnostics& other) { items_.insert(items_.end(), other.items_.begin(), other.items_.end()); }
  void Append(Diagnostic d) { items_.push_back(std::move(d)); }

  // Not the opposite of empty(): with warnings alone, both return false.
  bool HasError() const {
    for (const auto& d : items_)
      if (d.severity == Diagnostic::Severity::Error) return true;
    return false;
  }
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  const std::vector<Diagnostic>& items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<Diagnostic> items_;
};

}  // namespace mq::tf
