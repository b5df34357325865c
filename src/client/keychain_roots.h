// The trust roots of macOS's keychain as Go programs find them there: the
// system's anchor certificates, plus the certificates that the admin and
// the user trust settings mark as roots for TLS, less those either of them
// distrusts. The build has no Apple SDK, so Security.framework and
// CoreFoundation are loaded at run time; the few functions used are
// declared here by hand and reached through a table, which the tests fill
// with a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "support/error.h"

namespace mq::client {

// CFTypeRef and the references derived from it (CFArrayRef, CFDataRef,
// SecCertificateRef, ...).
using CFRef = const void*;

struct KeychainAPI {
  // CoreFoundation.
  long (*arrayGetCount)(CFRef array) = nullptr;                                   // CFArrayGetCount
  CFRef (*arrayGetValueAtIndex)(CFRef array, long index) = nullptr;               // CFArrayGetValueAtIndex
  CFRef (*dictionaryGetValue)(CFRef dict, CFRef key) = nullptr;                   // CFDictionaryGetValue
  unsigned char (*numberGetValue)(CFRef number, long type, void* out) = nullptr;  // CFNumberGetValue
  long (*dataGetLength)(CFRef data) = nullptr;                                    // CFDataGetLength
  const std::uint8_t* (*dataGetBytePtr)(CFRef data) = nullptr;                    // CFDataGetBytePtr
  unsigned char (*equal)(CFRef a, CFRef b) = nullptr;                             // CFEqual
  void (*release)(CFRef ref) = nullptr;                                           // CFRelease
  // Security.
  std::int32_t (*trustCopyAnchorCertificates)(CFRef* anchors) = nullptr;
  std::int32_t (*trustSettingsCopyCertificates)(std::uint32_t domain, CFRef* certs) = nullptr;
  std::int32_t (*trustSettingsCopyTrustSettings)(CFRef cert, std::uint32_t domain, CFRef* settings) = nullptr;
  CFRef (*certificateCopyData)(CFRef cert) = nullptr;     // SecCertificateCopyData
  CFRef (*policyCopyProperties)(CFRef policy) = nullptr;  // SecPolicyCopyProperties
  // Constants (the CFStringRef values of the framework's globals).
  CFRef trustSettingsResult = nullptr;        // kSecTrustSettingsResult
  CFRef trustSettingsPolicy = nullptr;        // kSecTrustSettingsPolicy
  CFRef trustSettingsPolicyString = nullptr;  // kSecTrustSettingsPolicyString
  CFRef policyOid = nullptr;                  // kSecPolicyOid
  CFRef policyAppleSSL = nullptr;             // kSecPolicyAppleSSL
};

// The values the frameworks define for these.
inline constexpr std::uint32_t kTrustDomainUser = 0;
inline constexpr std::uint32_t kTrustDomainAdmin = 1;
inline constexpr long kNumberSInt32Type = 3;
inline constexpr std::int32_t kErrNoTrustSettings = -25263;
enum class TrustResult : std::int32_t { kInvalid = 0, kTrustRoot = 1, kTrustAsRoot = 2, kDeny = 3, kUnspecified = 4 };

// The roots as a PEM bundle, in the keychain's order, each certificate once.
// An error names the call that failed.
Result<std::string> KeychainRootsPEM(const KeychainAPI& api);

// The frameworks' functions, loaded once for the life of the process: an
// error names the framework or the function that could not be loaded.
// Anywhere but macOS an error.
Result<const KeychainAPI*> LoadKeychainAPI();

// What takes the place of the system store that libcurl cannot read by
// itself on macOS, as one PEM bundle: the keychain's roots, then the
// certificates of `certFile` (SSL_CERT_FILE's bundle, "" for none). An error
// when the frameworks cannot be loaded, the file cannot be read, or neither
// holds a certificate.
Result<std::string> StoreBundle(const std::function<Result<const KeychainAPI*>()>& load, const std::string& certFile);

}  // namespace mq::client
