/*
 * Gathers trusted root certificates through a table of framework functions and returns them as PEM
 * text. StoreBundle obtains the table from its `load` argument, passes it to KeychainRootsPEM and
 * then appends an optional file. Certificates travel as raw DER strings, so duplicates and denials
 * are matched by exact bytes, and they become PEM only at the end. References from a copy call are
 * held in Owned; those read out of an array or dictionary are borrowed and must not outlive their
 * container.
 */
#include "client/keychain_roots.h"

#ifdef __APPLE__
#include <dlfcn.h>
#endif

#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

namespace mq::client {
namespace {

// Releases a copied reference at the end of its scope.
class Owned {
 public:
  Owned(const KeychainAPI& api, CFRef ref) : api_(api), ref_(ref) {}
  // A copy would release the same reference twice.
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    // CFRelease does not accept null, and a copy call may have left the reference null.
    if (ref_ != nullptr) api_.release(ref_);
  }
  CFRef get() const { return ref_; }

 private:
  // Held by reference, so the table must outlive this object.
  const KeychainAPI& api_;
  CFRef ref_;
};

std::string Base64(std::string_view der) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((der.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < der.size(); i += 3) {
    // The casts keep bytes of 0x80 and above from being sign-extended where char is signed, which
    // would set all the higher bits of `v`.
    unsigned v = static_cast<unsigned char>(der[i]) << 16 | static_cast<unsigned char>(der[i + 1]) << 8 |
                 static_cast<unsigned char>(der[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over. The missing ones count as zero bits and '=' fills the group to
  // four: the single byte 0x4D gives the indexes 19 and 16, hence "TQ==".
  if (i < der.size()) {
    unsigned v = static_cast<unsigned char>(der[i]) << 16;
    if (i + 1 < der.size()) v |= static_cast<unsigned char>(der[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < der.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Pem(std::string_view der) {
  const std::string b64 = Base64(der);
  std::string out = "-----BEGIN CERTIFICATE-----\n";
  // Lines hold 64 characters and the last one what remains, since append stops at the end of the
  // string: 1000 bytes of DER make 1336 characters, that is 20 full lines and one of 56.
  for (size_t i = 0; i < b64.size(); i += 64) {
    out.append(b64, i, 64);
    out += '\n';
  }
  out += "-----END CERTIFICATE-----\n";
  return out;
}

// Returns the certificate's bytes as a string of its own, because `data` is released on return and
// its byte pointer dies with it. Empty means that no bytes could be had, and callers skip such a
// certificate.
std::string Der(const KeychainAPI& api, CFRef cert) {
  Owned data(api, api.certificateCopyData(cert));
  if (data.get() == nullptr) return {};
  const long n = api.dataGetLength(data.get());
  const std::uint8_t* bytes = api.dataGetBytePtr(data.get());
  if (n <= 0 || bytes == nullptr) return {};
  return {reinterpret_cast<const char*>(bytes), static_cast<size_t>(n)};
}

// Whether a usage constraint of the trust settings is about TLS in
// general: no policy, or the SSL policy, and no host name of its own.
bool AboutTLS(const KeychainAPI& api, CFRef constraint) {
  if (api.dictionaryGetValue(constraint, api.trustSettingsPolicyString) != nullptr) return false;
  CFRef policy = api.dictionaryGetValue(constraint, api.trustSettingsPolicy);
  if (policy == nullptr) return true;
  // The properties are a copy to release, whereas `policy` is borrowed from the constraint.
  // Without properties the policy cannot be identified, so the constraint is passed over.
  Owned props(api, api.policyCopyProperties(policy));
  if (props.get() == nullptr) return false;
  CFRef oid = api.dictionaryGetValue(props.get(), api.policyOid);
  // Compares by value, as the policy may hold a different string object with the same content.
  return oid != nullptr && api.equal(oid, api.policyAppleSSL) != 0;
}

// What a certificate's trust settings say for TLS, as the frameworks
// document them: no constraint at all trusts it as a root; otherwise the
// first constraint about TLS with a decided result (a missing result is
// "trust as root") decides.
TrustResult Evaluate(const KeychainAPI& api, CFRef settings) {
  const long n = settings == nullptr ? 0 : api.arrayGetCount(settings);
  // Null settings count as an empty array, so both give trust.
  if (n == 0) return TrustResult::kTrustRoot;
  for (long i = 0; i < n; ++i) {
    CFRef constraint = api.arrayGetValueAtIndex(settings, i);
    if (constraint == nullptr || !AboutTLS(api, constraint)) continue;
    std::int32_t result = static_cast<std::int32_t>(TrustResult::kTrustRoot);
    if (CFRef number = api.dictionaryGetValue(constraint, api.trustSettingsResult); number != nullptr) {
      // A result that cannot be read as a 32-bit integer leaves this constraint undecided and the
      // next one is tried.
      if (api.numberGetValue(number, kNumberSInt32Type, &result) == 0) continue;
    }
    switch (static_cast<TrustResult>(result)) {
      case TrustResult::kTrustRoot:
      case TrustResult::kTrustAsRoot:
      case TrustResult::kDeny: return static_cast<TrustResult>(result);
      // Leaves only the switch, so the loop goes on: an unspecified result followed by a deny ends
      // in kDeny.
      default: break;
    }
  }
  // Reached only when there were constraints but none decided. The caller then neither adds nor
  // denies the certificate, so a system anchor keeps its place.
  return TrustResult::kUnspecified;
}

}  // namespace

// Collects candidates in `order` and distrusted certificates in `denied`, and combines them only
// once both domains are read. With anchors A and B, an admin who trusts A and C, and a user who
// denies B, the result is A, then C.
Result<std::string> KeychainRootsPEM(const KeychainAPI& api) {
  std::vector<std::string> order;
  std::set<std::string> denied;

  CFRef anchorsRef = nullptr;
  // Unlike the trust settings below, the anchors are required: a failure here ends the whole call.
  if (std::int32_t status = api.trustCopyAnchorCertificates(&anchorsRef); status != 0) {
    return Error::New("reading the system's trust roots: SecTrustCopyAnchorCertificates failed (OSStatus " +
                      std::to_string(status) + ")");
  }
  Owned anchors(api, anchorsRef);
  const long anchorCount = anchors.get() == nullptr ? 0 : api.arrayGetCount(anchors.get());
  for (long i = 0; i < anchorCount; ++i) {
    std::string der = Der(api, api.arrayGetValueAtIndex(anchors.get(), i));
    if (!der.empty()) order.push_back(std::move(der));
  }

  // The admin's and the user's settings; a domain without any (or that
  // cannot be read, as for a process without a user session) adds nothing.
  for (std::uint32_t domain : {kTrustDomainAdmin, kTrustDomainUser}) {
    CFRef certsRef = nullptr;
    if (api.trustSettingsCopyCertificates(domain, &certsRef) != 0) continue;
    Owned certs(api, certsRef);
    const long n = certs.get() == nullptr ? 0 : api.arrayGetCount(certs.get());
    for (long i = 0; i < n; ++i) {
      // Borrowed from `certs`, which stays alive for the whole inner loop.
      CFRef cert = api.arrayGetValueAtIndex(certs.get(), i);
      CFRef settingsRef = nullptr;
      if (cert == nullptr || api.trustSettingsCopyTrustSettings(cert, domain, &settingsRef) != 0) continue;
      Owned settings(api, settingsRef);
      const TrustResult r = Evaluate(api, settings.get());
      std::string der = Der(api, cert);
      if (der.empty()) continue;
      // A denial is only recorded here, since the same certificate may already be in `order` from
      // the anchors or the admin domain, or be trusted later by the user domain.
      if (r == TrustResult::kDeny) denied.insert(std::move(der));
      else if (r == TrustResult::kTrustRoot || r == TrustResult::kTrustAsRoot) order.push_back(std::move(der));
    }
  }

  std::string pem;
  std::set<std::string> seen;
  for (const auto& der : order) {
    // The denial is tested first; insert then reports false for bytes already seen, so the first
    // occurrence sets the position.
    if (denied.count(der) == 0 && seen.insert(der).second) pem += Pem(der);
  }
  return pem;
}

// A failure to load or read the keychain is returned at once, even when `certFile` could have
// supplied certificates. An empty keychain result is no error yet, because the file may still fill
// the bundle.
Result<std::string> StoreBundle(const std::function<Result<const KeychainAPI*>()>& load,
                                const std::string& certFile) {
  auto api = load();
  if (!api.ok()) return api.error();
  auto pem = KeychainRootsPEM(**api);
  if (!pem.ok()) return pem.error();
  std::string bundle = std::move(*pem);
  // Taken before the file's text is appended, after which the two sources can no longer be told
  // apart.
  const bool fromKeychain = !bundle.empty();
  if (!certFile.empty()) {
    std::ifstream in(certFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) return Error::New("reading SSL_CERT_FILE " + certFile + ": the file cannot be read");
    if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
    bundle += text.str();
  }
  // Looks for the marker in the joined text, so one certificate from either source is enough. The
  // file's content is not parsed beyond this.
  if (bundle.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    return Error::New(fromKeychain || certFile.empty()
                          ? "the macOS keychain holds no trusted root certificates: set SSL_CERT_FILE to a PEM "
                            "file of CA certificates"
                          : "the macOS keychain holds no trusted root certificates, nor does SSL_CERT_FILE " +
                                certFile + ": set it to a PEM file of CA certificates");
  }
  return bundle;
}

#ifdef __APPLE__
namespace {

constexpr const char* kCoreFoundation = "/System/Library/Frameworks/CoreFoundation.framework/CoreFoundation";
constexpr const char* kSecurity = "/System/Library/Frameworks/Security.framework/Security";

// Fills the table by symbol name. Missing names are gathered and reported together, so one error
// lists them all, and a table with gaps is never returned.
Result<KeychainAPI> Load() {
  void* cf = ::dlopen(kCoreFoundation, RTLD_NOW | RTLD_LOCAL);
  if (cf == nullptr) return Error::New(std::string("loading ") + kCoreFoundation + ": " + ::dlerror());
  void* sec = ::dlopen(kSecurity, RTLD_NOW | RTLD_LOCAL);
  if (sec == nullptr) return Error::New(std::string("loading ") + kSecurity + ": " + ::dlerror());
  KeychainAPI api;
  std::string missing;
  auto get = [&](void* lib, const char* name, auto& slot) {
    void* sym = ::dlsym(lib, name);
    if (sym == nullptr) missing += std::string(missing.empty() ? "" : ", ") + name;
    // The cast takes its type from the slot, so each function pointer must be declared in
    // KeychainAPI with the exact signature of the C function; nothing checks it here.
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(sym);
  };
  // A constant is a global CFStringRef: its address is what dlsym finds.
  auto constant = [&](void* lib, const char* name, CFRef& slot) {
    void* sym = ::dlsym(lib, name);
    if (sym == nullptr) missing += std::string(missing.empty() ? "" : ", ") + name;
    else slot = *static_cast<const CFRef*>(sym);
  };
  get(cf, "CFArrayGetCount", api.arrayGetCount);
  get(cf, "CFArrayGetValueAtIndex", api.arrayGetValueAtIndex);
  get(cf, "CFDictionaryGetValue", api.dictionaryGetValue);
  get(cf, "CFNumberGetValue", api.numberGetValue);
  get(cf, "CFDataGetLength", api.dataGetLength);
  get(cf, "CFDataGetBytePtr", api.dataGetBytePtr);
  get(cf, "CFEqual", api.equal);
  get(cf, "CFRelease", api.release);
  get(sec, "SecTrustCopyAnchorCertificates", api.trustCopyAnchorCertificates);
  get(sec, "SecTrustSettingsCopyCertificates", api.trustSettingsCopyCertificates);
  get(sec, "SecTrustSettingsCopyTrustSettings", api.trustSettingsCopyTrustSettings);
  get(sec, "SecCertificateCopyData", api.certificateCopyData);
  get(sec, "SecPolicyCopyProperties", api.policyCopyProperties);
  constant(sec, "kSecTrustSettingsResult", api.trustSettingsResult);
  constant(sec, "kSecTrustSettingsPolicy", api.trustSettingsPolicy);
  constant(sec, "kSecTrustSettingsPolicyString", api.trustSettingsPolicyString);
  constant(sec, "kSecPolicyOid", api.policyOid);
  constant(sec, "kSecPolicyAppleSSL", api.policyAppleSSL);
  if (!missing.empty()) return Error::New("the Security and CoreFoundation frameworks lack " + missing);
  return api;
}

}  // namespace

// The static is initialized once even with concurrent callers, and a failure is kept as well, so
// later calls do not try again. The pointer returned refers to that static and stays valid.
Result<const KeychainAPI*> LoadKeychainAPI() {
  // Loaded once; the frameworks stay loaded for the life of the process.
  static const Result<KeychainAPI> kLoaded = Load();
  if (!kLoaded.ok()) return Error::Wrap("reading the macOS keychain's trust roots: ", kLoaded.error());
  return &*kLoaded;
}
#else
// Lets callers build on other platforms; StoreBundle passes this error on when given this loader.
Result<const KeychainAPI*> LoadKeychainAPI() { return Error::New("the macOS keychain is only read on macOS"); }
#endif

}  // namespace mq::client
