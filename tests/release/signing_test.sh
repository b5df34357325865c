#!/usr/bin/env bash
# The signatures of the release's two checksum files (the registry's
# SHA256SUMS and the one of the panel zips and relink kits): made with the
# key MQ_GPG_KEY names,
# detached and binary as the registries want, verifiable by someone holding
# only the public key, and refused (leaving the folder as it was) when the
# key is not in the keyring. Keys are throwaway ones in a temporary
# GNUPGHOME.
#
#   signing_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

src=$1
build=$2
name=terraform-provider-marquellon
version=$(sed -n 's/^std::string version = "\([^"]*\)";.*/\1/p' "$src/src/main.cpp")
sums="${name}_${version}_SHA256SUMS"
extras="marquellon-extras_${version}_SHA256SUMS"

tmp=$(mktemp -d /tmp/mq-signing.XXXXXX)
export GNUPGHOME="$tmp/gnupg"
mkdir -m 0700 "$GNUPGHOME"
cleanup() {
  gpgconf --kill all >/dev/null 2>&1 || true
  GNUPGHOME="$tmp/user" gpgconf --kill all >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# new_key ALGO UID: makes a signing key without a passphrase, prints its
# fingerprint.
new_key() {
  gpg --batch --pinentry-mode loopback --passphrase '' --quick-gen-key "$2" "$1" sign 1d >/dev/null 2>&1 \
    || fail "gpg could not make a $1 key"
  gpg --batch --with-colons --list-secret-keys -- "$2" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'
}

release() {
  "$src/scripts/release" --no-build --platform linux_amd64 -b "$build" "$@"
}

rsa=$(new_key rsa3072 "Release test <release-test@example.invalid>")
[[ -n $rsa ]] || fail "no fingerprint for the RSA key"

# Signed with the RSA key: a binary detached signature beside each checksum
# file.
out="$tmp/signed"
MQ_GPG_KEY=$rsa release -o "$out" >/dev/null 2>"$tmp/release.err" || { cat "$tmp/release.err" >&2; fail "signed release failed"; }
grep -q warning "$tmp/release.err" && fail "an RSA key drew a warning: $(cat "$tmp/release.err")"
export_pub="$tmp/release-key.gpg"
gpg --batch --export "$rsa" >"$export_pub"
mkdir -m 0700 "$tmp/user"
GNUPGHOME="$tmp/user" gpg --batch --quiet --import "$export_pub" 2>/dev/null
for list in "$sums" "$extras"; do
  [[ -f $out/$list.sig ]] || fail "no $list.sig"
  if head -c 5 "$out/$list.sig" | grep -aq -- '-----'; then fail "$list.sig is ASCII-armoured; the registries want it binary"; fi
  gpg --batch --list-packets "$out/$list.sig" 2>/dev/null | grep -q ':signature packet:' || fail "$list.sig holds no signature packet"
  # A user holding only the public key verifies it, and sees it is this key.
  status=$(GNUPGHOME="$tmp/user" gpg --batch --status-fd 1 --verify "$out/$list.sig" "$out/$list" 2>/dev/null) \
    || fail "the signature of $list does not verify with the public key alone"
  echo "$status" | grep -q "^\[GNUPG:\] VALIDSIG $rsa " || fail "$list not signed by $rsa: $status"
  gpgv --keyring "$export_pub" "$out/$list.sig" "$out/$list" 2>/dev/null || fail "gpgv rejects the signature of $list"
  (cd "$out" && sha256sum --check --strict "$list" >/dev/null) || fail "$list does not match"
done
# Each signature is of its own file.
if gpgv --keyring "$export_pub" "$out/$sums.sig" "$out/$extras" 2>/dev/null; then
  fail "the registry's signature verifies the other checksum file"
fi

# Changed checksums, or checksums of another key's release, do not verify.
awk 'NR == 1 { $0 = (substr($0, 1, 1) == "0" ? "1" : "0") substr($0, 2) } { print }' "$out/$sums" >"$tmp/tampered"
cmp -s "$tmp/tampered" "$out/$sums" && fail "the tampering changed nothing"
if gpgv --keyring "$export_pub" "$out/$sums.sig" "$tmp/tampered" 2>/dev/null; then
  fail "a changed SHA256SUMS verifies"
fi

# Key problems end in a clear error and leave the signed release as it was.
before=$(cd "$out" && sha256sum ./* | LC_ALL=C sort)
cases=(
  "no-such-key@example.invalid|names no secret key"
  "0000000000000000000000000000000000000000|names no secret key"
)
for c in "${cases[@]}"; do
  key=${c%%|*} want=${c#*|}
  if MQ_GPG_KEY=$key release -o "$out" >/dev/null 2>"$tmp/release.err"; then
    fail "release with MQ_GPG_KEY=$key succeeded"
  fi
  grep -q "$want" "$tmp/release.err" || fail "MQ_GPG_KEY=$key: expected '$want', got: $(cat "$tmp/release.err")"
  [[ $(cd "$out" && sha256sum ./* | LC_ALL=C sort) == "$before" ]] || fail "MQ_GPG_KEY=$key changed the release folder"
done
[[ -z $(find "$out" -name '.stage.*') ]] || fail "a failed release left its staging folder"

# A key of another algorithm signs, with a warning about the registries.
ed=$(new_key ed25519 "Release test ed25519 <release-test-ed@example.invalid>")
MQ_GPG_KEY=$ed release -o "$tmp/ed" >/dev/null 2>"$tmp/release.err" || { cat "$tmp/release.err" >&2; fail "ed25519 release failed"; }
grep -q "no RSA signing key" "$tmp/release.err" || fail "no warning for an ed25519 key: $(cat "$tmp/release.err")"
for list in "$sums" "$extras"; do
  gpg --batch --verify "$tmp/ed/$list.sig" "$tmp/ed/$list" 2>/dev/null || fail "the ed25519 signature of $list does not verify"
done

# Packed again without a key, the folder holds no signature of older sums.
release -o "$out" >/dev/null
[[ ! -e $out/$sums.sig && ! -e $out/$extras.sig ]] || fail "an unsigned release kept an earlier signature"
echo "ok"
