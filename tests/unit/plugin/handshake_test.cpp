/*
 * Tests the pieces a plugin start is made of, each called directly with no server running: the
 * checks on provider address and cookie, the choice of protocol version, the handshake and
 * reattach texts, quoting for shells, and the TLS certificate. The handshake and reattach texts,
 * which another program parses, are compared byte for byte. The certificate test reads the
 * generated PEM back through OpenSSL, so it judges what a client would see rather than how it was
 * made.
 */
#include "plugin/handshake.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "plugin/tls.h"

namespace mq::plugin {
namespace {

// "a/b/c/d" has a part too many, while "/b/c", "a//c", "a/b/" and "//" have the right number of
// slashes but an empty part, so counting slashes alone would not do.
TEST(CheckProviderAddress, NeedsThreeNonEmptyParts) {
  EXPECT_TRUE(CheckProviderAddress("registry.terraform.io/marquellon/marquellon").ok());
  for (const char* bad : {"", "marquellon", "a/b", "a/b/c/d", "/b/c", "a//c", "a/b/", "//"}) {
    Status s = CheckProviderAddress(bad);
    ASSERT_FALSE(s.ok()) << bad;
    EXPECT_NE(s.error().message().find("invalid provider address"), std::string::npos);
  }
}

TEST(CheckMagicCookie, OnlyTheExactValue) {
  EXPECT_TRUE(CheckMagicCookie(std::string(kMagicCookieValue).c_str()).ok());
  // Starts with the right value, so a comparison of prefixes would accept it. It is a named string
  // because the list below keeps just its c_str() pointer.
  std::string longer = std::string(kMagicCookieValue) + "0";
  // A null pointer is what getenv returns for an unset variable.
  for (const char* bad : {static_cast<const char*>(nullptr), "", "d602bf8f", longer.c_str()}) {
    Status s = CheckMagicCookie(bad);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().message().find("not meant to be run directly"), std::string::npos);
  }
}

// No offer, whether null or empty, is taken as version 6. Otherwise 6 must be among the
// comma-separated entries; spaces around an entry are ignored and one that is no number is
// skipped, so "x,6" passes. "66" and "6x" fail, so an entry has to match as a whole.
TEST(NegotiateProtocolVersion, PicksSixOrFailsClearly) {
  struct Case {
    const char* offered;
    bool ok;
  } cases[] = {
      {nullptr, true}, {"", true},   {"6", true},    {"5,6", true}, {"6,5", true}, {" 5, 6 ", true},
      {"x,6", true},   {"5", false}, {"5,7", false}, {"66", false}, {"6x", false}, {"x", false},
  };
  for (const auto& c : cases) {
    auto v = NegotiateProtocolVersion(c.offered, 6);
    // Streaming a null char pointer is undefined, so the unset case gets a label.
    EXPECT_EQ(v.ok(), c.ok) << (c.offered ? c.offered : "(unset)");
    if (v.ok()) {
      EXPECT_EQ(*v, 6);
    }
  }
  auto v = NegotiateProtocolVersion("4,5", 6);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().message(),
            "the CLI accepts plugin protocol version(s) 4, 5, but this provider speaks only version 6; "
            "use Terraform 1.0 or newer, or OpenTofu");
}

// The last field is the certificate. Without TLS it is empty but its separator stays, so the line
// still has six fields and ends in grpc| before the newline.
TEST(HandshakeLine, SixFieldsAndNewline) {
  EXPECT_EQ(HandshakeLine(6, {"unix", "/tmp/d/plugin.sock"}, ""), "1|6|unix|/tmp/d/plugin.sock|grpc|\n");
  EXPECT_EQ(HandshakeLine(6, {"unix", "/s"}, "QUJD"), "1|6|unix|/s|grpc|QUJD\n");
  // Windows: loopback TCP.
  EXPECT_EQ(HandshakeLine(6, {"tcp", "127.0.0.1:50123"}, "QUJD"), "1|6|tcp|127.0.0.1:50123|grpc|QUJD\n");
}

// The path holds a double quote and a backslash, which would end or corrupt the JSON string if
// written as they are; each gains a backslash.
TEST(ReattachJson, EscapesTheSocketPath) {
  EXPECT_EQ(ReattachJson("r/n/t", 6, 42, {"unix", "/tmp/a\"b\\c/plugin.sock"}),
            "{\"r/n/t\":{\"Protocol\":\"grpc\",\"ProtocolVersion\":6,\"Pid\":42,\"Test\":true,"
            "\"Addr\":{\"Network\":\"unix\",\"String\":\"/tmp/a\\\"b\\\\c/plugin.sock\"}}}");
  EXPECT_EQ(ReattachJson("r/n/t", 6, 42, {"tcp", "127.0.0.1:50123"}),
            "{\"r/n/t\":{\"Protocol\":\"grpc\",\"ProtocolVersion\":6,\"Pid\":42,\"Test\":true,"
            "\"Addr\":{\"Network\":\"tcp\",\"String\":\"127.0.0.1:50123\"}}}");
}

// Each shell's line must give the variable exactly the JSON.
TEST(DebugInstructions, OneLinePerShell) {
  const ListenAddress at{"tcp", "127.0.0.1:50123"};
  const std::string json = ReattachJson("r/n/t", 6, 42, at);
  std::string posix = DebugInstructions("r/n/t", 6, 42, at, Shells::kPosix);
  // The newlines on both sides show that the export stands on a line of its own and can be copied
  // whole.
  EXPECT_NE(posix.find("\nexport TF_REATTACH_PROVIDERS=" + ShellQuote(json) + "\n"), std::string::npos) << posix;
  std::string windows = DebugInstructions("r/n/t", 6, 42, at, Shells::kWindows);
  EXPECT_NE(windows.find("Command Prompt:\tset \"TF_REATTACH_PROVIDERS=" + json + "\"\n"), std::string::npos)
      << windows;
  EXPECT_NE(windows.find("PowerShell:\t$env:TF_REATTACH_PROVIDERS='" + json + "'\n"), std::string::npos) << windows;
  EXPECT_EQ(windows.find("export"), std::string::npos);
  EXPECT_NE(windows.find("(pid 42)"), std::string::npos);
}

// A POSIX single-quoted string cannot hold a single quote, so it is closed, a double-quoted quote
// is added and it is opened again. PowerShell doubles the quote instead. An empty string still
// needs its pair of quotes to count as a value.
TEST(ShellQuote, SingleQuotesSurviveAsQuoteDance) {
  EXPECT_EQ(ShellQuote("plain"), "'plain'");
  EXPECT_EQ(ShellQuote("it's"), "'it'\"'\"'s'");
  EXPECT_EQ(ShellQuote(""), "''");
  EXPECT_EQ(PowerShellQuote("it's"), "'it''s'");
  EXPECT_EQ(PowerShellQuote(""), "''");
}

// Without the = signs, one byte gives two characters and two bytes give three. Three bytes need no
// padding, so "abc" shows that nothing else is cut.
TEST(Base64NoPad, StripsPadding) {
  EXPECT_EQ(Base64NoPad(""), "");
  EXPECT_EQ(Base64NoPad("a"), "YQ");
  EXPECT_EQ(Base64NoPad("ab"), "YWI");
  EXPECT_EQ(Base64NoPad("abc"), "YWJj");
}

TEST(MakeServerCertificate, WhatTheCliClientChecks) {
  auto cert = MakeServerCertificate();
  ASSERT_TRUE(cert.ok()) << cert.error().message();
  // The BIO reads the PEM text in place, so cert must outlive it.
  BIO* bio = BIO_new_mem_buf(cert->certPem.data(), static_cast<int>(cert->certPem.size()));
  X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(x, nullptr);

  // The handshake field is the same certificate.
  unsigned char* der = nullptr;
  // With a null der, i2d_X509 allocates the buffer itself, which is why OPENSSL_free has to
  // release it.
  int len = i2d_X509(x, &der);
  EXPECT_EQ(cert->derBase64, Base64NoPad(std::string(reinterpret_cast<char*>(der), len)));
  OPENSSL_free(der);
  EXPECT_GT(cert->derBase64.size(), 50u);  // shorter fields are ignored by the client

  EXPECT_EQ(X509_check_host(x, "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_ca(x), 1);
  EXPECT_EQ(X509_check_issued(x, x), X509_V_OK);  // self-signed
  // Both usages matter: the TLS serve tests also present certificates from this function on the
  // client's side.
  uint32_t eku = X509_get_extended_key_usage(x);
  EXPECT_TRUE(eku & XKU_SSL_SERVER);
  EXPECT_TRUE(eku & XKU_SSL_CLIENT);
  uint32_t ku = X509_get_key_usage(x);
  EXPECT_TRUE(ku & KU_DIGITAL_SIGNATURE);
  EXPECT_TRUE(ku & KU_KEY_CERT_SIGN);
  // X509_cmp_current_time returns 0 on error, so the strict comparisons reject an unreadable date
  // as well as a wrong one.
  EXPECT_LT(X509_cmp_current_time(X509_get0_notBefore(x)), 0);
  EXPECT_GT(X509_cmp_current_time(X509_get0_notAfter(x)), 0);

  // The key is the certificate's, in a form TLS set-up reads.
  BIO* kbio = BIO_new_mem_buf(cert->keyPem.data(), static_cast<int>(cert->keyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(kbio, nullptr, nullptr, nullptr);
  BIO_free(kbio);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(X509_check_private_key(x, key), 1);
  EVP_PKEY_free(key);
  X509_free(x);

  // Two starts never share a key.
  auto other = MakeServerCertificate();
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other->keyPem, cert->keyPem);
}

// Accepts one or more certificate blocks and nothing else. Empty text and a lone private key are
// refused, and one bad block spoils the good one before it.
TEST(CheckCertificatePem, RejectsWhatIsNotACertificate) {
  auto cert = MakeServerCertificate();
  ASSERT_TRUE(cert.ok());
  EXPECT_TRUE(CheckCertificatePem(cert->certPem).ok());
  EXPECT_FALSE(CheckCertificatePem("").ok());
  EXPECT_FALSE(CheckCertificatePem("not a certificate").ok());
  EXPECT_FALSE(CheckCertificatePem(cert->keyPem).ok());
  std::string broken = cert->certPem;
  // '!' is outside the base64 alphabet, so the body no longer decodes although both marker lines
  // are intact.
  broken[broken.size() / 2] = '!';
  EXPECT_FALSE(CheckCertificatePem(broken).ok());
  // A certificate block whose content is not one DER structure.
  EXPECT_FALSE(
      CheckCertificatePem("-----BEGIN CERTIFICATE-----\naGVsbG8gd29ybGQ=\n-----END CERTIFICATE-----\n").ok());
  // A good certificate followed by a bad block.
  EXPECT_FALSE(CheckCertificatePem(cert->certPem + cert->keyPem).ok());
  // Several certificates are a pool, as the CLI may pass.
  EXPECT_TRUE(CheckCertificatePem(cert->certPem + MakeServerCertificate()->certPem).ok());
}

}  // namespace
}  // namespace mq::plugin
