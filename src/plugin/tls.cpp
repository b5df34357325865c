// The server key is made with the EC_KEY functions, which OpenSSL 3 marks
// as deprecated (see MakeServerCertificate for why).
#define OPENSSL_SUPPRESS_DEPRECATED

#include "plugin/tls.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <vector>

namespace mq::plugin {
namespace {

template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

Error OpenSslError(std::string what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    what += ": ";
    what += buf;
  }
  return Error::New(std::move(what));
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

std::string Base64NoPad(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

Result<ServerCertificate> MakeServerCertificate() {
  // P-256 rather than P-521: every client accepts it and key generation and
  // handshakes are several times cheaper, which matters because the CLI
  // starts the provider many times per run.
  //
  // The key is made as an EC_KEY on purpose. OpenSSL 3 sends a key made by
  // its providers through the generic encoder and decoder machinery to put
  // the public key into the certificate and to write the PEM, and on a fresh
  // process that costs several times more than all the rest of start-up;
  // the EC_KEY forms are written directly.
  std::unique_ptr<EC_KEY, Deleter<EC_KEY, EC_KEY_free>> ec(EC_KEY_new_by_curve_name(NID_X9_62_prime256v1));
  if (!ec || EC_KEY_generate_key(ec.get()) != 1) return OpenSslError("generating the TLS key");
  EC_KEY_set_asn1_flag(ec.get(), OPENSSL_EC_NAMED_CURVE);
  Pkey key(EVP_PKEY_new());
  if (!key || EVP_PKEY_set1_EC_KEY(key.get(), ec.get()) != 1) return OpenSslError("generating the TLS key");

  Cert cert(X509_new());
  if (!cert || X509_set_version(cert.get(), 2) != 1) return OpenSslError("creating the certificate");

  Bignum serial(BN_new());
  if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
    return OpenSslError("choosing a serial number");
  }
  // Start slightly in the past so a client whose clock is a little behind
  // does not see a certificate from the future.
  if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), -30) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600) == nullptr) {
    return OpenSslError("setting the validity");
  }
  X509_NAME* name = X509_get_subject_name(cert.get());
  if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                 -1, 0) != 1 ||
      X509_set_issuer_name(cert.get(), name) != 1 || X509_set_pubkey(cert.get(), key.get()) != 1) {
    return OpenSslError("setting the subject");
  }

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  const std::pair<int, const char*> extensions[] = {
      {NID_basic_constraints, "critical,CA:TRUE"},
      {NID_key_usage, "critical,digitalSignature,keyEncipherment,keyCertSign"},
      {NID_ext_key_usage, "serverAuth,clientAuth"},
      {NID_subject_alt_name, "DNS:localhost"},
      {NID_subject_key_identifier, "hash"},
  };
  for (const auto& [nid, value] : extensions) {
    Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    if (!ext || X509_add_ext(cert.get(), ext.get(), -1) != 1) {
      return OpenSslError("adding a certificate extension");
    }
  }
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return OpenSslError("signing the certificate");

  ServerCertificate out;
  Bio certBio(BIO_new(BIO_s_mem()));
  Bio keyBio(BIO_new(BIO_s_mem()));
  if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
      PEM_write_bio_ECPrivateKey(keyBio.get(), ec.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return OpenSslError("encoding the certificate");
  }
  out.certPem = BioText(certBio.get());
  out.keyPem = BioText(keyBio.get());

  int derLen = i2d_X509(cert.get(), nullptr);
  if (derLen <= 0) return OpenSslError("encoding the certificate");
  std::string der(static_cast<size_t>(derLen), '\0');
  auto* p = reinterpret_cast<unsigned char*>(der.data());
  i2d_X509(cert.get(), &p);
  out.derBase64 = Base64NoPad(der);
  return out;
}

Status CheckCertificatePem(std::string_view pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return OpenSslError("reading the client certificate");
  // The blocks' form only: decoding the certificates themselves (their
  // public keys above all) is slow in OpenSSL 3, and TLS set-up decodes them
  // anyway, failing there on a certificate that is malformed inside.
  int count = 0;
  bool wellFormed = true;
  while (true) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    if (PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) break;
    std::string_view label(name);
    const unsigned char* p = data;
    long inner = 0;
    int tag = 0, cls = 0;
    int flags = ASN1_get_object(&p, &inner, &tag, &cls, len);
    bool ok = (label == PEM_STRING_X509 || label == PEM_STRING_X509_OLD) && !(flags & 0x80) &&
              tag == V_ASN1_SEQUENCE && cls == V_ASN1_UNIVERSAL && p + inner == data + len;
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (!ok) {
      wellFormed = false;
      break;
    }
    ++count;
  }
  // Running out of input ends the loop with a "no start line" error; only
  // that one is expected.
  unsigned long err = ERR_peek_last_error();
  bool cleanEnd = err == 0 || (ERR_GET_LIB(err) == ERR_LIB_PEM && ERR_GET_REASON(err) == PEM_R_NO_START_LINE);
  ERR_clear_error();
  if (count == 0 || !cleanEnd || !wellFormed) {
    return Error::New("PLUGIN_CLIENT_CERT does not hold a valid PEM certificate");
  }
  return {};
}

}  // namespace mq::plugin
