#!/usr/bin/env bash
# Packs a release from the given build folder and checks what a registry or
# a filesystem mirror will see: the names, the zip's single stripped
# executable, the fake panel's zip beside it, the relink kits, the
# checksums, the manifest, and that both binaries are static: no program
# interpreter, no shared library.
#
#   release_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

src=$1
build=$2
out="$build/release-test"
rm -rf "$out"

fail() { echo "FAIL: $*" >&2; exit 1; }

zip=$("$src/scripts/release" --no-build --platform linux_amd64 -b "$build" -o "$out")
name=terraform-provider-marquellon
version=$(sed -n 's/^std::string version = "\([^"]*\)";.*/\1/p' "$src/src/main.cpp")
[[ -n $version ]] || fail "no version in src/main.cpp"

echo "release folder:"
(cd "$out" && ls -l)
[[ $zip == "$out/${name}_${version}_linux_amd64.zip" ]] || fail "zip is $zip"
panel_zip="$out/marquellon-fake-panel_${version}_linux_amd64.zip"
expected=$(printf '%s\n' "marquellon-fake-panel_${version}_linux_amd64.zip" \
           "marquellon-fake-panel_${version}_linux_amd64_relink.tar.gz" "${name}_${version}_SHA256SUMS" \
           "${name}_${version}_linux_amd64.zip" "${name}_${version}_linux_amd64_relink.tar.gz" \
           "${name}_${version}_manifest.json")
[[ $(cd "$out" && ls | LC_ALL=C sort) == "$expected" ]] || fail "unexpected files in $out"

# The zip holds exactly the executable, with its execute bits.
mkdir "$out/unpacked"
(cd "$out/unpacked" && unzip -q "$zip")
[[ $(cd "$out/unpacked" && ls -A) == "${name}_v$version" ]] || fail "zip holds $(ls -A "$out/unpacked")"
exe="$out/unpacked/${name}_v$version"
[[ -x $exe ]] || fail "$exe is not executable"
if readelf -S "$exe" | grep -q '\.symtab'; then fail "$exe is not stripped"; fi
"$exe" -h >/dev/null 2>&1 || fail "$exe -h does not run"

# The panel's zip holds exactly the panel, stripped, and it runs.
mkdir "$out/panel"
(cd "$out/panel" && unzip -q "$panel_zip")
[[ $(cd "$out/panel" && ls -A) == marquellon-fake-panel ]] || fail "panel zip holds $(ls -A "$out/panel")"
panel="$out/panel/marquellon-fake-panel"
[[ -x $panel ]] || fail "$panel is not executable"
if readelf -S "$panel" | grep -q '\.symtab'; then fail "$panel is not stripped"; fi
[[ $("$panel" --help) == *--listen* ]] || fail "$panel --help does not run"

# Checksums of the zips and the manifest, in sha256sum's format.
(cd "$out" && sha256sum --check --strict "${name}_${version}_SHA256SUMS") || fail "SHA256SUMS do not match"
[[ $(wc -l <"$out/${name}_${version}_SHA256SUMS") -eq 3 ]] || fail "SHA256SUMS must list the two zips and the manifest"

manifest=$(tr -d ' \n' <"$out/${name}_${version}_manifest.json")
[[ $manifest == '{"version":1,"metadata":{"protocol_versions":["6.0"]}}' ]] || fail "manifest is $manifest"

# The same binary packs into the same zip, and the same relink kit.
kit="${name}_${version}_linux_amd64_relink.tar.gz"
first=$(sha256sum "$zip" | cut -d' ' -f1)
first_kit=$(sha256sum "$out/$kit" | cut -d' ' -f1)
"$src/scripts/release" --no-build --platform linux_amd64 -b "$build" -o "$out/again" >/dev/null
[[ $(sha256sum "$out/again/$(basename "$zip")" | cut -d' ' -f1) == "$first" ]] || fail "packing twice gives two zips"
[[ $(sha256sum "$out/again/$kit" | cut -d' ' -f1) == "$first_kit" ]] || fail "packing twice gives two relink kits"
cmp -s "$panel_zip" "$out/again/$(basename "$panel_zip")" || fail "packing the panel twice gives two zips"

# The relink kit links into a working static provider: it starts and writes
# its handshake line like the released one.
mkdir "$out/relink"
tar -xzf "$out/$kit" -C "$out/relink"
kitdir="$out/relink/${name}_${version}_linux_amd64_relink"
"$kitdir/relink.sh" >"$out/relink.log" 2>&1 || { cat "$out/relink.log" >&2; fail "relink.sh failed"; }
relinked="$kitdir/${name}_v$version"
readelf -lW "$relinked" | grep -q INTERP && fail "the relinked provider has a program interpreter"
TF_PLUGIN_MAGIC_COOKIE=d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2 \
  PLUGIN_PROTOCOL_VERSIONS=6 "$relinked" </dev/null >"$out/handshake" 2>&1 &
pid=$!
for _ in $(seq 200); do
  [[ -s $out/handshake ]] && break
  sleep 0.05
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
handshake=$(head -n 1 "$out/handshake")
[[ $handshake == 1\|6\|unix\|* ]] || fail "the relinked provider wrote no handshake line: $handshake"

# A static executable: the loader is never asked for anything, so the
# binary runs on any Linux of its architecture, with any C library or none.
echo "readelf -ld of ${name}_v$version:"
headers=$(readelf -lW "$exe")
dynamic=$(readelf -dW "$exe")
echo "$headers" | sed -n 's/^ *\(INTERP\|DYNAMIC\|LOAD\) .*/  &/p'
echo "  $dynamic"
if echo "$headers" | grep -q 'INTERP'; then fail "$exe has a program interpreter"; fi
if echo "$dynamic" | grep -q '(NEEDED)'; then fail "$exe needs shared libraries: $dynamic"; fi
readelf -hW "$exe" | grep -q 'Type: *EXEC' || fail "$exe is not a static (non-PIE) executable"
readelf -lW "$panel" | grep -q INTERP && fail "$panel has a program interpreter"
readelf -dW "$panel" | grep -q '(NEEDED)' && fail "$panel needs shared libraries"
rm -rf "$out"
echo "ok"
