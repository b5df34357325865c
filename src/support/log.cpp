/*
 * Writes log records as single JSON lines and masks secrets in bodies. Write asks Enabled first,
 * has FormatLine build the whole line, then passes it to the sink, or to standard error when none
 * is set, under one mutex. The level lives in an atomic that Threshold fills from the environment
 * on first use unless SetForTesting has set it. MaskSecrets and BodyForLog stand apart from this
 * path: Write does not call them, so a body has to pass through them before it becomes a field.
 */
#include "support/log.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "support/io.h"
#include "support/json/text.h"
#include "support/os_time.h"

namespace mq::log {

namespace {

// Marks that no level has been settled yet; Threshold replaces it on first use.
constexpr int kUnset = -1;
std::atomic<int> gLevel{kUnset};

std::mutex& SinkMu() {
  static std::mutex mu;
  return mu;
}
std::function<void(std::string_view)>& Sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::Trace: return "trace";
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warn";
    case Level::Error: return "error";
    case Level::Off: break;
  }
  return "off";
}

}  // namespace

Level ParseLevel(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Blank text turns logging off, while an unknown word ends at Trace below: verbose gives Trace.
  if (text.empty()) return Level::Off;
  static constexpr std::pair<std::string_view, Level> kNames[] = {
      {"TRACE", Level::Trace}, {"DEBUG", Level::Debug}, {"INFO", Level::Info},  {"WARN", Level::Warn},
      {"ERROR", Level::Error}, {"OFF", Level::Off},     {"JSON", Level::Trace},
  };
  for (const auto& [name, level] : kNames)
    if (EqualFold(text, name)) return level;
  return Level::Trace;
}

Level LevelFromEnvironment(const std::function<const char*(const char*)>& getenv) {
  // The first variable that is set and not empty decides, even if it holds only blanks, which give
  // Off. Later names are then not looked at.
  for (const char* name : {"TF_LOG_PROVIDER_MARQUELLON", "TF_LOG_PROVIDER", "TF_LOG"}) {
    const char* v = getenv(name);
    if (v != nullptr && *v != '\0') return ParseLevel(v);
  }
  return Level::Off;
}

Level Threshold() {
  int v = gLevel.load(std::memory_order_relaxed);
  if (v == kUnset) {
    v = static_cast<int>(LevelFromEnvironment([](const char* n) { return std::getenv(n); }));
    int expected = kUnset;
    // Another thread or SetForTesting may have stored a level in the meantime. The exchange then
    // fails and puts the stored value into expected, and that one is returned.
    if (!gLevel.compare_exchange_strong(expected, v)) v = expected;
  }
  return static_cast<Level>(v);
}

std::string FormatLine(Level level, std::string_view module, std::string_view message,
                       std::initializer_list<Field> fields, int64_t unixMicros) {
  std::string out;
  out.reserve(160 + message.size());
  out += "{\"@level\":\"";
  out += LevelName(level);
  out += "\",\"@message\":";
  json::AppendQuoted(out, message);
  out += ",\"@module\":";
  json::AppendQuoted(out, module);

  std::time_t secs = static_cast<std::time_t>(unixMicros / 1000000);
  int64_t micros = unixMicros % 1000000;
  // Division rounds toward zero, so times before 1970 need a borrow: -1 gives second 0 and micros
  // -1, corrected to second -1 and 999999.
  if (micros < 0) {
    micros += 1000000;
    secs -= 1;
  }
  std::tm utc = UtcTime(secs);
  char stamp[48];
  size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(stamp + n, sizeof stamp - n, ".%06lldZ", static_cast<long long>(micros));
  out += ",\"@timestamp\":\"";
  out += stamp;
  out += '"';

  for (const Field& f : fields) {
    out += ',';
    json::AppendQuoted(out, f.key);
    out += ':';
    switch (f.kind) {
      case Field::Kind::String: json::AppendQuoted(out, f.text); break;
      case Field::Kind::Int: out += std::to_string(f.number); break;
      case Field::Kind::Bool: out += f.number ? "true" : "false"; break;
      // Raw text goes in unquoted and unchecked, so it must be one JSON value without line breaks.
      // Empty text becomes null to keep the line valid.
      case Field::Kind::Raw: out += f.text.empty() ? std::string_view("null") : f.text; break;
    }
  }
  out += "}\n";
  return out;
}

void Write(Level level, std::string_view module, std::string_view message, std::initializer_list<Field> fields) {
  if (!Enabled(level)) return;
  int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  // Formatting happens before the lock, so threads wait for one another only during output. The
  // sink runs with the mutex held and must not log or call SetForTesting itself, as the mutex is
  // not recursive.
  std::string line = FormatLine(level, module, message, fields, now);
  std::lock_guard lock(SinkMu());
  if (Sink()) Sink()(line);
  else WriteAll(STDERR_FILENO, line);
}

void SetForTesting(Level level, std::function<void(std::string_view line)> sink) {
  std::lock_guard lock(SinkMu());
  gLevel.store(static_cast<int>(level));
  Sink() = std::move(sink);
}

// ------------------------------------------------------------- secrets

bool IsSecretKey(std::string_view key) {
  // Names are compared without case, underscores and hyphens: X-Api_Key becomes xapikey and
  // matches apikey. Parts match anywhere in the name, so max_tokens counts as secret too.
  std::string k;
  k.reserve(key.size());
  for (char c : key)
    if (c != '_' && c != '-') k.push_back(Lower(c));
  for (std::string_view part : {"password", "passwd", "token", "secret", "apikey", "privatekey", "authorization"})
    if (k.find(part) != std::string::npos) return true;
  // A name ending in url counts as well, such as callback_url.
  return k.size() >= 3 && k.compare(k.size() - 3, 3, "url") == 0;
}

namespace {

// A scan over JSON text that tolerates anything: where the text is not
// JSON, it is copied as it is.
class Masker {
 public:
  explicit Masker(std::string_view s) : s_(s) { out_.reserve(s.size()); }

  // Copies text until a string is followed by a colon, which makes it a key; if the key is secret,
  // its value goes to MaskValue. {"token": "abc"} gives {"token": "***"}. Other values are simply
  // scanned on, so keys nested in them are found by the same loop. Call it once, as it moves the
  // result out.
  std::string Run() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c != '"') {
        out_.push_back(c);
        i_++;
        continue;
      }
      size_t start = i_;
      size_t end = StringEnd(i_);
      std::string_view raw = s_.substr(start, end - start);
      out_.append(raw);
      i_ = end;
      size_t j = SkipSpace(i_);
      if (j < s_.size() && s_[j] == ':' && IsSecretKey(Unquote(raw))) {
        out_.append(s_.substr(i_, j + 1 - i_));
        i_ = SkipSpace(j + 1);
        out_.append(s_.substr(j + 1, i_ - j - 1));
        MaskValue();
      }
    }
    return std::move(out_);
  }

 private:
  // The end of the string literal starting at `at` (one past its closing
  // quote, or the end of the text).
  size_t StringEnd(size_t at) const {
    size_t k = at + 1;
    while (k < s_.size()) {
      // May jump past the end when the text stops at a backslash; the loop then ends and the
      // text's size is returned.
      if (s_[k] == '\\') k += 2;
      else if (s_[k] == '"') return k + 1;
      else k++;
    }
    return s_.size();
  }
  size_t SkipSpace(size_t k) const {
    while (k < s_.size() && (s_[k] == ' ' || s_[k] == '\t' || s_[k] == '\n' || s_[k] == '\r')) k++;
    return k;
  }
  // The key's text; escapes of ASCII characters decoded, so that an escaped
  // letter does not hide a name.
  static std::string Unquote(std::string_view raw) {
    if (raw.size() >= 2) raw = raw.substr(1, raw.size() - 2);
    std::string k;
    for (size_t i = 0; i < raw.size(); i++) {
      if (raw[i] != '\\' || i + 1 >= raw.size()) {
        k.push_back(raw[i]);
        continue;
      }
      char e = raw[++i];
      if (e == 'u') {
        unsigned v = 0;
        size_t d = 0;
        for (; d < 4 && i + 1 + d < raw.size(); d++) {
          char h = Lower(raw[i + 1 + d]);
          if (h >= '0' && h <= '9') v = v * 16 + static_cast<unsigned>(h - '0');
          else if (h >= 'a' && h <= 'f') v = v * 16 + static_cast<unsigned>(h - 'a' + 10);
          else break;
        }
        if (d == 4 && v < 0x80) {
          k.push_back(static_cast<char>(v));
          i += 4;
        } else {
          k.push_back('?');
        }
        continue;
      }
      k.push_back(e);
    }
    return k;
  }
  // Replaces the value at i_: a string, an object or array (balanced,
  // strings inside skipped), or a bare word (number, true, false, null).
  void MaskValue() {
    if (i_ >= s_.size()) return;
    size_t end = i_;
    char c = s_[i_];
    if (c == '"') {
      end = StringEnd(i_);
      if (end - i_ == 2) {  // "" shows that the panel sent nothing
        out_.append("\"\"");
        i_ = end;
        return;
      }
    } else if (c == '{' || c == '[') {
      // If the text ends before the brackets balance, as in a truncated body, the whole rest is
      // masked.
      int depth = 0;
      while (end < s_.size()) {
        char d = s_[end];
        if (d == '"') {
          // StringEnd already points past the string, so the end++ below must be skipped.
          end = StringEnd(end);
          continue;
        }
        if (d == '{' || d == '[') depth++;
        else if (d == '}' || d == ']') {
          if (--depth == 0) {
            end++;
            break;
          }
        }
        end++;
      }
    } else {
      while (end < s_.size() && s_[end] != ',' && s_[end] != '}' && s_[end] != ']' && s_[end] != ' ' &&
             s_[end] != '\n' && s_[end] != '\r' && s_[end] != '\t')
        end++;
      // null stays readable like the empty string, while numbers, true and false are masked.
      if (s_.substr(i_, end - i_) == "null") {
        out_.append("null");
        i_ = end;
        return;
      }
    }
    // The mask is itself a JSON string, so valid JSON stays valid when a number or an object is
    // replaced.
    out_.append("\"***\"");
    i_ = end;
  }

  std::string_view s_;
  size_t i_ = 0;
  std::string out_;
};

}  // namespace

std::string MaskSecrets(std::string_view body) { return Masker(body).Run(); }

std::string BodyForLog(std::string_view body, size_t limit) {
  // Masking comes before the cut, so limit and the byte count in the suffix refer to the masked
  // text.
  std::string masked = MaskSecrets(body);
  if (masked.size() <= limit) return masked;
  size_t total = masked.size();
  masked.resize(limit);
  // Do not leave half a character behind.
  while (!masked.empty() && (static_cast<unsigned char>(masked.back()) & 0xC0) == 0x80) masked.pop_back();
  // A lead byte left at the end goes too: with limit 2, the bytes 61 C3 A9 are cut to 61 C3 and
  // then to 61.
  if (!masked.empty() && static_cast<unsigned char>(masked.back()) >= 0xC0) masked.pop_back();
  masked += "... (" + std::to_string(total - limit) + " more bytes)";
  return masked;
}

}  // namespace mq::log
