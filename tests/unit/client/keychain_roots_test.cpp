// The keychain's trust roots, against a fake of the frameworks' functions:
// which certificates the trust settings make roots, in what order, each
// once, every copied reference released; and what the bundle libcurl gets
// on macOS holds.
#include "client/keychain_roots.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mq::client {
namespace {

// One fake CoreFoundation object; a CFRef is a pointer to one.
struct Obj {
  // Nothing checks the kind when an object is used: each fake function reads the member its call
  // needs. It is the first member, so the aggregate initializers below start with it.
  enum Kind { kArray, kDict, kNumber, kData, kCert, kPolicy, kString } kind;
  std::vector<CFRef> items;       // array
  std::map<CFRef, CFRef> values;  // dictionary
  int number = 0;
  std::string bytes;  // data; a certificate's DER; a string's text
  // Only a policy made by Constraint sets this. Null stands for a policy without properties, and
  // copying it then counts no reference.
  CFRef props = nullptr;
};

// The fake keychain: what each domain holds, and the counts of copies and
// releases.
struct Fake {
  // Held by pointer so that an object's address survives growth of the vector: CFRefs to earlier
  // objects sit in other objects and in the maps below.
  std::vector<std::unique_ptr<Obj>> objects;
  CFRef anchors = nullptr;
  int anchorsStatus = 0;
  // A domain missing here answers kErrNoTrustSettings, which is different from a domain with an
  // empty array.
  std::map<std::uint32_t, CFRef> domainCerts;
  // Keyed by the certificate's address, not its bytes, so a test must list the same CFRef in
  // domainCerts that it gives settings to.
  std::map<std::pair<CFRef, std::uint32_t>, CFRef> settings;
  // Tests compare the two at the end: a reference that is leaked or released twice makes them
  // differ.
  int copies = 0, releases = 0;

  CFRef Make(Obj o) {
    objects.push_back(std::make_unique<Obj>(std::move(o)));
    return objects.back().get();
  }
  CFRef Cert(const std::string& der) { return Make({Obj::kCert, {}, {}, 0, der}); }
  CFRef Array(std::vector<CFRef> items) { return Make({Obj::kArray, std::move(items)}); }
  CFRef Number(int n) { return Make({Obj::kNumber, {}, {}, n}); }
};

// The functions in FakeAPI capture nothing and reach their data through this pointer, so it must
// be set before one that uses it runs.
Fake* fake = nullptr;

// The cast is unchecked: r must be non-null and point to an Obj.
const Obj& O(CFRef r) { return *static_cast<const Obj*>(r); }

// The constants: strings of their own.
Obj resultKey{Obj::kString, {}, {}, 0, "kSecTrustSettingsResult"};
// Dictionaries look their keys up by address, so a constraint has to be built with these very
// objects; an equal text in another object would not be found.
Obj policyKey{Obj::kString, {}, {}, 0, "kSecTrustSettingsPolicy"};
Obj policyStringKey{Obj::kString, {}, {}, 0, "kSecTrustSettingsPolicyString"};
Obj oidKey{Obj::kString, {}, {}, 0, "kSecPolicyOid"};
// Unlike the keys, OIDs are values that api.equal compares by text; these two differ only in the
// last number.
Obj sslOid{Obj::kString, {}, {}, 0, "1.2.840.113635.100.1.3"};
Obj smimeOid{Obj::kString, {}, {}, 0, "1.2.840.113635.100.1.8"};

// Counts a reference handed to the caller. Null is not counted, since there is nothing to release.
CFRef Copied(CFRef r) {
  if (r != nullptr) ++fake->copies;
  return r;
}

// The table holds no state of its own: its functions look at the current fake when they run, so a
// table built once sees later changes to the anchors.
KeychainAPI FakeAPI() {
  KeychainAPI api;
  api.arrayGetCount = [](CFRef a) { return static_cast<long>(O(a).items.size()); };
  // at() throws on an index out of range, so a wrong loop bound fails the test instead of reading
  // past the items.
  api.arrayGetValueAtIndex = [](CFRef a, long i) { return O(a).items.at(static_cast<size_t>(i)); };
  api.dictionaryGetValue = [](CFRef d, CFRef k) -> CFRef {
    // An absent key gives null, which is how a constraint without a result, policy or host looks
    // to the caller.
    auto it = O(d).values.find(k);
    return it == O(d).values.end() ? nullptr : it->second;
  };
  api.numberGetValue = [](CFRef n, long type, void* out) -> unsigned char {
    // Asking for another number type reports failure and leaves the output untouched.
    if (type != kNumberSInt32Type) return 0;
    *static_cast<std::int32_t*>(out) = O(n).number;
    return 1;
  };
  api.dataGetLength = [](CFRef d) { return static_cast<long>(O(d).bytes.size()); };
  api.dataGetBytePtr = [](CFRef d) { return reinterpret_cast<const std::uint8_t*>(O(d).bytes.data()); };
  api.equal = [](CFRef a, CFRef b) -> unsigned char { return O(a).bytes == O(b).bytes ? 1 : 0; };
  // Only counts. The object lives as long as its Fake, so a release too many shows up as a wrong
  // count, not as a crash.
  api.release = [](CFRef) { ++fake->releases; };
  api.trustCopyAnchorCertificates = [](CFRef* out) {
    // On failure the output stays unset and no copy is counted, so the caller has nothing to
    // release.
    if (fake->anchorsStatus != 0) return fake->anchorsStatus;
    *out = Copied(fake->anchors);
    return 0;
  };
  api.trustSettingsCopyCertificates = [](std::uint32_t domain, CFRef* out) {
    auto it = fake->domainCerts.find(domain);
    if (it == fake->domainCerts.end()) return kErrNoTrustSettings;
    *out = Copied(it->second);
    return 0;
  };
  api.trustSettingsCopyTrustSettings = [](CFRef cert, std::uint32_t domain, CFRef* out) {
    auto it = fake->settings.find({cert, domain});
    if (it == fake->settings.end()) return -25300;  // errSecItemNotFound
    *out = Copied(it->second);
    return 0;
  };
  // Each call makes a new data object with the certificate's bytes, which the caller has to
  // release like any other copy.
  api.certificateCopyData = [](CFRef cert) { return Copied(fake->Make({Obj::kData, {}, {}, 0, O(cert).bytes})); };
  api.policyCopyProperties = [](CFRef policy) { return Copied(O(policy).props); };
  api.trustSettingsResult = &resultKey;
  api.trustSettingsPolicy = &policyKey;
  api.trustSettingsPolicyString = &policyStringKey;
  api.policyOid = &oidKey;
  api.policyAppleSSL = &sslOid;
  return api;
}

class KeychainRoots : public ::testing::Test {
 protected:
  // Each test has its own Fake, so the counts start at zero.
  void SetUp() override { fake = &f; }
  void TearDown() override { fake = nullptr; }

  // A usage constraint: a result, for a policy (its OID), for a host.
  CFRef Constraint(std::optional<int> result, const Obj* policyOid = nullptr, bool host = false) {
    Obj d{Obj::kDict};
    // With nullopt the key is left out altogether, which is not the same as a result of 0.
    if (result) d.values[&resultKey] = f.Number(*result);
    // The OID sits two levels down: the constraint holds a policy, and the policy's properties
    // hold the OID under oidKey.
    if (policyOid != nullptr) {
      Obj props{Obj::kDict};
      props.values[&oidKey] = policyOid;
      Obj policy{Obj::kPolicy};
      policy.props = f.Make(std::move(props));
      d.values[&policyKey] = f.Make(std::move(policy));
    }
    if (host) d.values[&policyStringKey] = f.Make({Obj::kString, {}, {}, 0, "panel.example.com"});
    return f.Make(std::move(d));
  }

  Fake f;
};

// Adds no line breaks inside the base64, so a caller expecting more than 64 characters must put
// them in.
std::string PemOf(const std::string& base64) {
  return "-----BEGIN CERTIFICATE-----\n" + base64 + "\n-----END CERTIFICATE-----\n";
}

TEST_F(KeychainRoots, AnchorsAsPEMWithBase64Padding) {
  // DER of 1, 2 and 3 bytes: each of the padding cases.
  f.anchors = f.Array({f.Cert("M"), f.Cert("Ma"), f.Cert("Man")});
  // No domain has settings here, so both answer kErrNoTrustSettings; the anchors alone must still
  // make a good result.
  auto pem = KeychainRootsPEM(FakeAPI());
  ASSERT_TRUE(pem.ok()) << pem.error().message();
  EXPECT_EQ(*pem, PemOf("TQ==") + PemOf("TWE=") + PemOf("TWFu"));
  EXPECT_EQ(f.copies, f.releases);
}

TEST_F(KeychainRoots, LongCertificatesWrapAt64Columns) {
  // 96 bytes are 768 bits, or 128 base64 characters, each '/' because all bits are set. That fills
  // exactly two lines of 64, so a stray empty third line would show.
  f.anchors = f.Array({f.Cert(std::string(96, '\xff'))});
  auto pem = KeychainRootsPEM(FakeAPI());
  ASSERT_TRUE(pem.ok());
  const std::string line(64, '/');
  EXPECT_EQ(*pem, PemOf(line + "\n" + std::string(64, '/')));
}

TEST_F(KeychainRoots, TrustSettingsOfAdminAndUser) {
  const CFRef system = f.Cert("system");
  const CFRef distrusted = f.Cert("distrusted");
  f.anchors = f.Array({system, distrusted});

  struct Case {
    const char* name;
    std::uint32_t domain;
    std::vector<CFRef> constraints;
    bool root;
  };
  const Obj* none = nullptr;
  // The results are numbered as the case names say: 1 trust root, 2 trust as root, 3 deny, 4
  // unspecified.
  std::vector<Case> cases = {
      {"no constraint at all", kTrustDomainAdmin, {}, true},
      {"trust root, no policy", kTrustDomainUser, {Constraint(1)}, true},
      {"a missing result is trust root", kTrustDomainUser, {Constraint(std::nullopt)}, true},
      {"trust as root for TLS", kTrustDomainAdmin, {Constraint(2, &sslOid)}, true},
      {"unspecified, then trust root", kTrustDomainUser, {Constraint(4), Constraint(1)}, true},
      {"only for S/MIME", kTrustDomainUser, {Constraint(1, &smimeOid)}, false},
      {"only for one host", kTrustDomainUser, {Constraint(1, none, true)}, false},
      {"unspecified", kTrustDomainAdmin, {Constraint(4)}, false},
      {"S/MIME skipped, denied for TLS", kTrustDomainUser, {Constraint(1, &smimeOid), Constraint(3, &sslOid)}, false},
  };
  std::vector<CFRef> admin, user;
  for (auto& c : cases) {
    const CFRef cert = f.Cert(c.name);
    (c.domain == kTrustDomainAdmin ? admin : user).push_back(cert);
    // Without constraints this stores an empty array, which means trusted. A certificate with no
    // entry at all gets an error status instead and is not added.
    f.settings[{cert, c.domain}] = f.Array(c.constraints);
  }
  // The user distrusts a system anchor; the admin trusts one again that is
  // already there.
  user.push_back(distrusted);
  // This certificate is also among the anchors, so the denial has to take it out of a list it is
  // already in.
  f.settings[{distrusted, kTrustDomainUser}] = f.Array({Constraint(3)});
  admin.push_back(system);
  f.settings[{system, kTrustDomainAdmin}] = f.Array({});
  // Array takes a copy of the list, so both lists must be complete by now.
  f.domainCerts[kTrustDomainAdmin] = f.Array(admin);
  f.domainCerts[kTrustDomainUser] = f.Array(user);

  auto pem = KeychainRootsPEM(FakeAPI());
  ASSERT_TRUE(pem.ok()) << pem.error().message();
  for (const auto& c : cases) {
    // Each case's certificate is its name as DER: find it by that.
    Fake one;
    // Swapping in a keychain with this one anchor yields the exact PEM block to look for, without
    // writing its base64 by hand.
    fake = &one;
    one.anchors = one.Array({one.Cert(c.name)});
    auto alone = KeychainRootsPEM(FakeAPI());
    // Restored before the assertion, because a failing ASSERT leaves the test and destroys the
    // Fake that the pointer would still name.
    fake = &f;
    ASSERT_TRUE(alone.ok());
    EXPECT_EQ(pem->find(*alone) != std::string::npos, c.root) << c.name;
  }
  const std::string systemPem = PemOf("c3lzdGVt");  // "system"
  EXPECT_EQ(pem->find(systemPem), 0u) << "the system's anchors come first";
  // The first match is at 0, so a search from 1 can only find a second copy.
  EXPECT_EQ(pem->find(systemPem, 1), std::string::npos) << "each certificate once";
  EXPECT_EQ(pem->find(PemOf("ZGlzdHJ1c3RlZA==")), std::string::npos) << "distrusted by the user";
  EXPECT_EQ(f.copies, f.releases);
}

TEST_F(KeychainRoots, FailuresOfTheFrameworks) {
  f.anchorsStatus = -128;
  auto pem = KeychainRootsPEM(FakeAPI());
  ASSERT_FALSE(pem.ok());
  EXPECT_EQ(pem.error().message(),
            "reading the system's trust roots: SecTrustCopyAnchorCertificates failed (OSStatus -128)");

  // A domain that cannot be read, or a certificate without settings, adds
  // nothing and fails nothing.
  f.anchorsStatus = 0;
  f.anchors = f.Array({f.Cert("a")});
  // The certificate is listed for the user but has no settings entry, while the admin domain is
  // missing altogether: both kinds of gap in one run.
  f.domainCerts[kTrustDomainUser] = f.Array({f.Cert("no settings")});
  pem = KeychainRootsPEM(FakeAPI());
  ASSERT_TRUE(pem.ok());
  EXPECT_EQ(*pem, PemOf("YQ=="));
  EXPECT_EQ(f.copies, f.releases);
}

TEST_F(KeychainRoots, StoreBundle) {
  const std::string file = ::testing::TempDir() + "keychain_roots_ca.pem";
  const std::string privateCA = PemOf("cHJpdmF0ZQ==");
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // StoreBundle reads it.
  std::ofstream(file) << privateCA;
  const KeychainAPI api = FakeAPI();
  // Hands out a pointer to the local table, which therefore has to outlive each StoreBundle call
  // that uses it.
  auto loaded = [&]() -> Result<const KeychainAPI*> { return &api; };

  f.anchors = f.Array({f.Cert("a")});
  auto both = StoreBundle(loaded, file);
  ASSERT_TRUE(both.ok()) << both.error().message();
  // The keychain's roots come first and the file's text follows unchanged.
  EXPECT_EQ(*both, PemOf("YQ==") + privateCA);

  // An empty keychain is no error as long as the file supplies a certificate; an empty path below
  // means there is no file either.
  f.anchors = f.Array({});
  auto fileOnly = StoreBundle(loaded, file);
  ASSERT_TRUE(fileOnly.ok());
  EXPECT_EQ(*fileOnly, privateCA);
  auto nothing = StoreBundle(loaded, "");
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ(nothing.error().message(),
            "the macOS keychain holds no trusted root certificates: set SSL_CERT_FILE to a PEM file of CA "
            "certificates");
  // Opening the stream truncates the file, so the private CA is gone. The keychain is still empty,
  // and the error has to name both sources.
  std::ofstream(file) << "not a certificate\n";
  auto notPem = StoreBundle(loaded, file);
  ASSERT_FALSE(notPem.ok());
  EXPECT_NE(notPem.error().message().find("nor does SSL_CERT_FILE " + file), std::string::npos);
  // The file no longer exists for the next call, yet the error expected there is the loader's.
  std::remove(file.c_str());

  // The frameworks that cannot be loaded: their error, nothing else.
  auto failed = StoreBundle([]() -> Result<const KeychainAPI*> { return Error::New("loading Security: gone"); },
                            file);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "loading Security: gone");
#ifndef __APPLE__
  // Left out on macOS, where the loader would reach the real keychain and the result would depend
  // on the machine.
  auto real = StoreBundle(LoadKeychainAPI, "");
  ASSERT_FALSE(real.ok());
  EXPECT_EQ(real.error().message(), "the macOS keychain is only read on macOS");
#endif
}

}  // namespace
}  // namespace mq::client
