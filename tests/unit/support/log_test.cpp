/*
 * Checks the logger from configuration to output: the level is worked out from environment
 * variables, a line is formatted as one JSON object, and Write drops what the level excludes. Two
 * further helpers prepare text for logging, one hiding secret member values and one shortening
 * long bodies after that masking. Level and sink are state shared by the whole process, so a test
 * that sets them has to reset them.
 */
#include "support/log.h"

#include <gtest/gtest.h>

#include <map>

namespace mq::log {
namespace {

TEST(Log, LevelFromTheCLIEnvironment) {
  const struct {
    // The most specific variable that is set and not empty decides: the provider's own, then
    // TF_LOG_PROVIDER, then TF_LOG. An empty TF_LOG_PROVIDER therefore falls back to TF_LOG=TRACE,
    // while "OFF" is a real choice and overrides DEBUG. Case does not matter.
    std::map<std::string, std::string> env;
    Level want;
  } cases[] = {
      {{}, Level::Off},
      {{{"TF_LOG", ""}}, Level::Off},
      {{{"TF_LOG", "DEBUG"}}, Level::Debug},
      {{{"TF_LOG", "trace"}}, Level::Trace},
      {{{"TF_LOG", "JSON"}}, Level::Trace},
      {{{"TF_LOG", "Warn"}}, Level::Warn},
      {{{"TF_LOG", "off"}}, Level::Off},
      {{{"TF_LOG", "loud"}}, Level::Trace},  // what the CLI makes of an unknown name
      {{{"TF_LOG", "TRACE"}, {"TF_LOG_PROVIDER", "ERROR"}}, Level::Error},
      {{{"TF_LOG", "TRACE"}, {"TF_LOG_PROVIDER", ""}}, Level::Trace},
      {{{"TF_LOG_PROVIDER", "INFO"}, {"TF_LOG_PROVIDER_MARQUELLON", "DEBUG"}}, Level::Debug},
      {{{"TF_LOG", "DEBUG"}, {"TF_LOG_PROVIDER_MARQUELLON", "OFF"}}, Level::Off},
      {{{"TF_LOG_CORE", "TRACE"}}, Level::Off},  // the CLI's own lines only
  };
  for (const auto& c : cases) {
    // Passing the lookup in keeps the test independent of the real environment. Null means unset,
    // and the returned pointer stays good because the map outlives the call.
    Level got = LevelFromEnvironment([&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    std::string env;
    for (const auto& [k, v] : c.env) env += k + "=" + v + " ";
    EXPECT_EQ(static_cast<int>(got), static_cast<int>(c.want)) << env;
  }
}

TEST(Log, LineInTheFormTheCLIReads) {
  // 2021-03-04T05:06:07.000089Z
  const int64_t micros = int64_t{1614834367} * 1000000 + 89;
  std::string line = FormatLine(Level::Debug, "marquellon", "API call \"quoted\"",
                                {Field::Str("method", "GET"), Field::Int("status", 503), Field::Bool("retry", true),
                                 Field::Raw("headers", R"({"A":"b"})"), Field::Str("bad", "\xff\n")},
                                micros);
  EXPECT_EQ(line,
            "{\"@level\":\"debug\",\"@message\":\"API call \\\"quoted\\\"\",\"@module\":\"marquellon\","
            "\"@timestamp\":\"2021-03-04T05:06:07.000089Z\",\"method\":\"GET\",\"status\":503,\"retry\":true,"
            "\"headers\":{\"A\":\"b\"},\"bad\":\"\\ufffd\\n\"}\n");
}

TEST(Log, NothingWrittenBelowTheLevel) {
  std::vector<std::string> lines;
  // The sink captures the local vector by reference, so it must be removed before the test
  // returns.
  SetForTesting(Level::Info, [&](std::string_view l) { lines.emplace_back(l); });
  Write(Level::Debug, "provider", "hidden");
  // The threshold is inclusive: a line at exactly the set level is written.
  Write(Level::Info, "provider", "shown");
  // Off silences even Error, which is why the count below stays at one.
  SetForTesting(Level::Off, nullptr);
  Write(Level::Error, "provider", "off");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"@message\":\"shown\""), std::string::npos);
}

TEST(Log, SecretMembersMasked) {
  const struct {
    const char* in;
    // Only the values change; spacing, key spelling and all other bytes stay as they were. A
    // masked value of any kind becomes the string "***", so the object {"x":"}"} has to be skipped
    // with its quoted brace not taken for the end. Text that is not JSON is returned as is, and an
    // unterminated secret is masked up to the end of the input.
    const char* want;
  } cases[] = {
      {R"({"data":{"password":"p4ss","id":1}})", R"({"data":{"password":"***","id":1}})"},
      {R"({"token" : "abc", "url":"https://x/?token=abc"})", R"({"token" : "***", "url":"***"})"},
      {R"({"vncUrl":"v","api_token":"t","API-KEY":"k","clientSecret":"s","publicKey":"ssh-rsa A"})",
       R"({"vncUrl":"***","api_token":"***","API-KEY":"***","clientSecret":"***","publicKey":"ssh-rsa A"})"},
      // Whatever the value's kind, and at any depth; null and "" say nothing.
      {R"([{"tokens":["a","b"]},{"password":{"x":"}"}},{"pin":1,"token":12345}])",
       R"([{"tokens":"***"},{"password":"***"},{"pin":1,"token":"***"}])"},
      {R"({"password":null,"token":""})", R"({"password":null,"token":""})"},
      // An escaped letter does not hide the name; a value that names one is no key.
      {R"({"pass\u0077ord":"p","note":"password","k":"a\"token\":x"})",
       R"({"pass\u0077ord":"***","note":"password","k":"a\"token\":x"})"},
      {"<html>token: 5</html>", "<html>token: 5</html>"},
      {R"({"password":"unterminated)", R"({"password":"***")"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskSecrets(c.in), c.want) << c.in;
}

TEST(Log, BodyMaskedBeforeItIsCut) {
  // The secret straddles the cut: cutting first would show its start.
  std::string body = "{\"pad\":\"" + std::string(20, 'x') + "\",\"password\":\"SECRETSECRETSECRET\"}";
  std::string shown = BodyForLog(body, 40);
  EXPECT_EQ(shown.find("SECRET"), std::string::npos) << shown;
  // The limit counts bytes of the masked text, so the first 40 must equal those of MaskSecrets; a
  // note on the remaining bytes follows them.
  EXPECT_EQ(shown.substr(0, 40), MaskSecrets(body).substr(0, 40));
  EXPECT_NE(shown.find("more bytes)"), std::string::npos);
  // No half character at the cut.
  std::string utf = std::string(39, 'a') + "\xc3\xa9" + "tail";
  // The two-byte character fills offsets 39 and 40, so a limit of 40 would split it; the cut moves
  // back to 39.
  std::string cut = BodyForLog(utf, 40);
  EXPECT_TRUE(cut.starts_with(std::string(39, 'a') + "... (")) << cut;
  EXPECT_EQ(BodyForLog("{\"id\":1}"), "{\"id\":1}");
}

}  // namespace
}  // namespace mq::log
