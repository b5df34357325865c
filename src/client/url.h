// URLs of requests: the base URL parsed once, and paths joined onto it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "support/error.h"

namespace mq::client {

// A parsed absolute URL. Immutable and safe to share between threads.
class ParsedURL {
 public:
  static Result<ParsedURL> Parse(std::string_view url);

  // The URL with `pathProper` joined onto its path: segments joined with "/",
  // repeated slashes collapsed, "." and ".." resolved (never above the root),
  // a trailing "/" of `pathProper` kept, characters not allowed in a path
  // escaped and escapes already present kept.
  Result<std::string> JoinPath(std::string_view pathProper) const;

  // The URL with its path replaced by `escapedPath`, query and fragment kept.
  std::string WithPath(const std::string& escapedPath) const;

  const std::string& path() const { return path_; }
  std::string str() const;

 private:
  struct Handle;
  std::shared_ptr<Handle> h_;
  // The URL around its path, as text: a joined path goes in between
  // untouched (the URL API would rewrite its escapes).
  std::string prefix_, path_, suffix_;
};

// The URL with the password of its user information, if any, replaced, for
// error texts.
std::string RedactURL(std::string_view url);

namespace urlpath {
// Clean of a slash-separated path: the shortest equivalent path.
std::string Clean(std::string_view p);
// The escaped form a joined path is sent as; fails on a malformed escape.
Result<std::string> Normalize(std::string_view p);
}  // namespace urlpath

}  // namespace mq::client
