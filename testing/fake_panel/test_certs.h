// Throwaway certificates for tests of the panel over HTTPS: a CA made at run
// time and server certificates it signs, written as PEM files. Nothing of it
// outlives the test's directory.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace mq::fake {

struct CertFiles {
  std::string cert;  // PEM certificate
  std::string key;   // PEM private key (unencrypted)
};

class TestCA {
 public:
  // Makes a new CA key and self-signed certificate; writes `dir`/`stem`.pem.
  // Throws std::runtime_error when OpenSSL fails.
  TestCA(const std::string& dir, const std::string& stem, const std::string& commonName = "Marquellon Test CA");
  ~TestCA();
  TestCA(const TestCA&) = delete;
  TestCA& operator=(const TestCA&) = delete;

  // The CA certificate's PEM file.
  const std::string& certFile() const { return certFile_; }

  // A server certificate for `names` (DNS names, or IP addresses for IP
  // subject alternative names), signed by this CA: `dir`/`stem`.crt and .key.
  CertFiles issue(const std::string& stem, const std::vector<std::string>& names) const;

  // A copy of the CA certificate in `dir` under its subject-hash name
  // ("1a2b3c4d.0"), the form a hashed certificate directory takes.
  std::string installHashed(const std::string& dir) const;

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::string dir_;
  std::string certFile_;
};

}  // namespace mq::fake
