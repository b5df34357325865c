/*
 * Makes a certificate authority with an elliptic-curve key, then signs server certificates with it
 * and writes the results as PEM files. Each certificate goes through the same steps: newCert()
 * fills in the fields, addExt() adds the extensions, sign() seals them and writePEM() stores the
 * file. Signing has to come last, since the signature covers the fields and extensions. Failures
 * that are checked end in fail(), which throws.
 */
#include "testing/fake_panel/test_certs.h"

#include <arpa/inet.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace mq::fake {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("test certificates: " + what); }

EVP_PKEY* newKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) fail("generating a key");
  return key;
}

// Builds the extension from OpenSSL's text syntax. The context gives it both certificates: "hash"
// is computed from the subject's public key, and "keyid" is read from the issuer's key identifier,
// so those must be in place first.
void addExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) fail(std::string("extension ") + OBJ_nid2sn(nid) + "=" + value);
  // Adds a copy at the end of the list, so `ext` still has to be freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key` named `cn`, signed with `signer` (itself when
// `issuer` is null).
X509* newCert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* signer, long serial) {
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Starts an hour in the past, so a clock slightly behind still accepts the certificate; it ends
  // seven days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Marquellon tests"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // Must equal the CA's subject name, by which verifiers find the issuer.
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

void sign(X509* cert, EVP_PKEY* signer) {
  if (X509_sign(cert, signer, EVP_sha256()) <= 0) fail("signing");
}

// Writes the certificate when `cert` is set and ignores `key`; otherwise writes the key without
// encryption.
void writePEM(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) fail("cannot write " + path);
  bool ok = cert ? PEM_write_X509(f, cert) == 1
                 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(f);
  if (!ok) fail("writing " + path);
}

bool isIP(const std::string& s) {
  unsigned char buf[16];
  return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

}  // namespace

// Owns the CA's key and certificate. Both start as null, which the free functions accept, so a
// constructor that throws halfway still cleans up.
struct TestCA::Keys {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  // The CA's own certificate takes serial 1, so issued ones count from 2.
  mutable long serial = 2;
  ~Keys() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

TestCA::TestCA(const std::string& dir, const std::string& stem, const std::string& commonName)
    : keys_(std::make_unique<Keys>()), dir_(dir) {
  keys_->key = newKey();
  keys_->cert = newCert(keys_->key, commonName, nullptr, keys_->key, 1);
  addExt(keys_->cert, keys_->cert, NID_basic_constraints, "critical,CA:TRUE");
  addExt(keys_->cert, keys_->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  addExt(keys_->cert, keys_->cert, NID_subject_key_identifier, "hash");
  sign(keys_->cert, keys_->key);
  certFile_ = dir + "/" + stem + ".pem";
  writePEM(certFile_, keys_->cert, nullptr);
}

// Defined here because unique_ptr needs the complete Keys type to delete it.
TestCA::~TestCA() = default;

CertFiles TestCA::issue(const std::string& stem, const std::vector<std::string>& names) const {
  if (names.empty()) fail("a server certificate needs a name");
  EVP_PKEY* key = newKey();
  X509* cert = newCert(key, names.front(), keys_->cert, keys_->key, keys_->serial++);
  std::string san;
  for (const auto& n : names) {
    if (!san.empty()) san += ",";
    san += (isIP(n) ? "IP:" : "DNS:") + n;
  }
  addExt(cert, keys_->cert, NID_basic_constraints, "critical,CA:FALSE");
  addExt(cert, keys_->cert, NID_key_usage, "critical,digitalSignature");
  addExt(cert, keys_->cert, NID_ext_key_usage, "serverAuth");
  addExt(cert, keys_->cert, NID_subject_alt_name, san.c_str());
  addExt(cert, keys_->cert, NID_authority_key_identifier, "keyid:always");
  sign(cert, keys_->key);
  CertFiles out{dir_ + "/" + stem + ".crt", dir_ + "/" + stem + ".key"};
  writePEM(out.cert, cert, nullptr);
  writePEM(out.key, nullptr, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

std::string TestCA::installHashed(const std::string& dir) const {
  std::filesystem::create_directories(dir);
  char name[16];
  // Eight hex digits, ".0" and the terminator take 11 of the 16 bytes. OpenSSL looks a CA up by
  // this name; the suffix tells apart subjects with equal hashes.
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(keys_->cert));
  std::string path = dir + "/" + name;
  writePEM(path, keys_->cert, nullptr);
  return path;
}

}  // namespace mq::fake
