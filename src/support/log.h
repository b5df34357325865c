// Log lines for the CLI's own log.
//
// The CLI reads a plugin's stderr and re-logs every JSON line that carries
// "@level", "@message" and "@timestamp" at that level, under the provider's
// name; the other members show as key=value pairs. The level is the one the
// user asked for through the CLI's environment (TF_LOG and friends, see
// LevelFromEnvironment), read once; when none is set nothing at all is
// written, and a disabled line costs one comparison.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace mq::log {

enum class Level : int { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Off = 5 };

// A level name as the CLI reads it, letter case ignored: TRACE, DEBUG,
// INFO, WARN, ERROR, OFF, and JSON (the CLI's TRACE in JSON form). Empty
// text is Off; any other text is Trace, which is what the CLI makes of it.
Level ParseLevel(std::string_view text);

// TF_LOG_PROVIDER_MARQUELLON, TF_LOG_PROVIDER, TF_LOG: the first that is set
// and not empty decides.
Level LevelFromEnvironment(const std::function<const char*(const char*)>& getenv);

// The process's level: LevelFromEnvironment at the first call, then kept.
Level Threshold();
inline bool Enabled(Level level) { return level != Level::Off && level >= Threshold(); }

// One member of a log line besides the @ ones.
struct Field {
  enum class Kind { String, Int, Bool, Raw };
  std::string_view key;
  Kind kind = Kind::String;
  std::string_view text;  // String: any bytes; Raw: a JSON value as it is
  int64_t number = 0;     // Int and Bool

  static Field Str(std::string_view key, std::string_view value) { return {key, Kind::String, value, 0}; }
  static Field Int(std::string_view key, int64_t value) { return {key, Kind::Int, {}, value}; }
  static Field Bool(std::string_view key, bool value) { return {key, Kind::Bool, {}, value ? 1 : 0}; }
  static Field Raw(std::string_view key, std::string_view json) { return {key, Kind::Raw, json, 0}; }
};

// The line itself, newline included. `unixMicros` is the time of the
// line; the stamp is written in UTC as 2006-01-02T15:04:05.000000Z.
std::string FormatLine(Level level, std::string_view module, std::string_view message,
                       std::initializer_list<Field> fields, int64_t unixMicros);

// Writes one line to stderr (in one write, lines of concurrent calls never
// mix) when `level` is enabled.
void Write(Level level, std::string_view module, std::string_view message, std::initializer_list<Field> fields = {});

// For tests: replaces the level and the destination of lines (an empty
// sink restores stderr).
void SetForTesting(Level level, std::function<void(std::string_view line)> sink);

// ------------------------------------------------------------- secrets

// Whether a JSON member of this name carries a secret: names holding
// "password", "passwd", "token", "secret", "apikey", "privatekey" or
// "authorization", and "url" or names ending in it (console and login urls
// carry their access token), letter case, "_" and "-" ignored.
bool IsSecretKey(std::string_view key);

// `body` with the value of every secret member (see IsSecretKey; at any
// depth) replaced by "***", null and empty strings kept. Text that is not
// JSON passes through its own scan unharmed.
std::string MaskSecrets(std::string_view body);

// What TRACE shows of a body: masked first, then cut to `limit` bytes
// (the CLI reads lines of at most 64 KiB).
constexpr size_t kBodyLimit = 8192;
std::string BodyForLog(std::string_view body, size_t limit = kBodyLimit);

}  // namespace mq::log
