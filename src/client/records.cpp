#include "client/records.h"

namespace mq::client {

std::string PathSegment(std::string_view text) {
  // A segment of only "." or ".." would be resolved by the URL join and move
  // the request to another path; escaped, it stays one literal segment.
  if (text == ".") return "%2E";
  if (text == "..") return "%2E%2E";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    switch (c) {
      case '-':
      case '.':
      case '_':
      case '~':
      case '$':
      case '&':
      case '+':
      case ':':
      case '=':
      case '@': keep = true; break;
      default: break;
    }
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string WithQuery(std::string path, std::string_view query) {
  if (!query.empty()) {
    path += '?';
    path += query;
  }
  return path;
}

std::string ServerPath(int64_t id, std::string_view rest) {
  std::string path = "/servers/" + std::to_string(id);
  path += rest;
  return path;
}

}  // namespace mq::client
