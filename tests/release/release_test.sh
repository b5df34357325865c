#!/usr/bin/env bash
# Packs a release from the given build folder and checks what a registry or
# a filesystem mirror will see: the names, the zip's stripped executable
# with the licence and the third-party notices, the fake panel's zip beside
# it, the relink kits, the two checksum files (the registry's lists only
# what it ingests), the manifest, and that both binaries are static: no
# program interpreter, no shared library. The notices must name every
# archive the link reads, as the linker's map of a fresh link lists them.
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
sums="${name}_${version}_SHA256SUMS"
extras="marquellon-extras_${version}_SHA256SUMS"
expected=$(printf '%s\n' "marquellon-extras_${version}_SHA256SUMS" "marquellon-fake-panel_${version}_linux_amd64.zip" \
           "marquellon-fake-panel_${version}_linux_amd64_relink.tar.gz" "$sums" \
           "${name}_${version}_linux_amd64.zip" "${name}_${version}_linux_amd64_relink.tar.gz" \
           "${name}_${version}_manifest.json")
[[ $(cd "$out" && ls | LC_ALL=C sort) == "$expected" ]] || fail "unexpected files in $out"

# The zip holds the executable, with its execute bits, the licence and the
# notices.
echo "unzip -l $(basename "$zip"):"
unzip -l "$zip"
mkdir "$out/unpacked"
(cd "$out/unpacked" && unzip -q "$zip")
[[ $(cd "$out/unpacked" && ls -A | LC_ALL=C sort | tr '\n' ' ') == "LICENSE THIRD_PARTY_NOTICES ${name}_v$version " ]] \
  || fail "zip holds $(ls -A "$out/unpacked")"
cmp -s "$out/unpacked/LICENSE" "$src/LICENSE" || fail "the zip's LICENSE is not the repository's"
exe="$out/unpacked/${name}_v$version"
[[ -x $exe ]] || fail "$exe is not executable"
if readelf -S "$exe" | grep -q '\.symtab'; then fail "$exe is not stripped"; fi
"$exe" -h >/dev/null 2>&1 || fail "$exe -h does not run"

# The panel's zip holds exactly the panel, stripped, and it runs.
mkdir "$out/panel"
(cd "$out/panel" && unzip -q "$panel_zip")
[[ $(cd "$out/panel" && ls -A | LC_ALL=C sort | tr '\n' ' ') == "LICENSE THIRD_PARTY_NOTICES marquellon-fake-panel " ]] \
  || fail "panel zip holds $(ls -A "$out/panel")"
panel="$out/panel/marquellon-fake-panel"
[[ -x $panel ]] || fail "$panel is not executable"
if readelf -S "$panel" | grep -q '\.symtab'; then fail "$panel is not stripped"; fi
[[ $("$panel" --help) == *--listen* ]] || fail "$panel --help does not run"

# The registry's checksums list exactly the provider zip and the manifest;
# the panel's zip and the relink kits have their own. Both in sha256sum's
# format, and both match.
listed() { cut -d' ' -f3 "$out/$1" | tr '\n' ' '; }
[[ $(listed "$sums") == "${name}_${version}_linux_amd64.zip ${name}_${version}_manifest.json " ]] \
  || fail "$sums lists $(listed "$sums")"
[[ $(listed "$extras") == "marquellon-fake-panel_${version}_linux_amd64.zip marquellon-fake-panel_${version}_linux_amd64_relink.tar.gz ${name}_${version}_linux_amd64_relink.tar.gz " ]] \
  || fail "$extras lists $(listed "$extras")"
for list in "$sums" "$extras"; do
  (cd "$out" && sha256sum --check --strict "$list") || fail "$list does not match"
done

# The notices name every archive and object the link reads (the linker's
# map of a fresh link of the same command, LOAD lines), the program's own
# aside, under the library it comes from; each entry has a version and a
# copyright text.
# map_inputs BUILD TARGET: the files the link of TARGET loads.
map_inputs() {
  local link
  link=$(cd "$1" && ninja -t commands "$2" | tail -n 1)
  link=${link#: && }
  link=${link% && :}
  local -a words relink=()
  read -r -a words <<<"$link"
  local w
  for w in "${words[@]}"; do
    if [[ $w == "$2" ]]; then relink+=("$out/maplink.out"); else relink+=("$w"); fi
  done
  (cd "$1" && "${relink[@]}" -Wl,-Map,"$out/link.map" >/dev/null 2>&1) || fail "linking $2 again failed"
  sed -n 's/^LOAD //p' "$out/link.map"
  rm -f "$out/link.map" "$out/maplink.out"
}
# check_notices NOTICES TARGET LIBRARY...: the entry check for one program.
check_notices() {
  local notices=$1 target=$2 input base
  shift 2
  local linked
  linked=$(sed -n 's/^Linked from: //p' "$notices" | tr ' ' '\n')
  local n=0
  while IFS= read -r input; do
    [[ $input == /* ]] || continue # the program's own, relative to the build
    [[ $(realpath "$input") != "$(realpath "$build")"/* ]] || continue
    # Link-time optimisation's partitions of the program's own code.
    [[ $input != *.ltrans.o ]] || continue
    base=$(basename "$(realpath "$input")")
    grep -qxF "$base" <<<"$linked" || fail "$target: the notices have no entry for $input"
    n=$((n + 1))
  done < <(map_inputs "$build" "$target")
  ((n > 10)) || fail "$target: only $n third-party inputs in the link map"
  echo "$target: the notices name all $n third-party inputs of the link"
  local lib
  for lib in "$@"; do
    grep -qE "^  - $lib [^ ]+$" "$notices" || fail "$target: no library $lib with a version in the notices"
  done
  grep -qE "^ *Apache License$" "$notices" || fail "$target: the Apache licence's text is missing"
  grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$notices" || fail "$target: the LGPL's text is missing"
}
check_notices "$out/unpacked/THIRD_PARTY_NOTICES" terraform-provider-marquellon \
  abseil c-ares curl gcc-12 glibc grpc openssl protobuf re2 simdjson zlib
check_notices "$out/panel/THIRD_PARTY_NOTICES" marquellon-fake-panel cpp-httplib gcc-12 glibc openssl simdjson zlib
# An input no package owns stops the notices, naming it.
stray=$(mktemp -d /tmp/mq-stray.XXXXXX)
ar rc "$stray/libstray.a"
if printf '%s\n' "$stray/libstray.a" "$(realpath "$(g++ -print-file-name=libstdc++.a)")" \
     | "$src/scripts/third-party-notices" --build "$build" --program x >/dev/null 2>"$stray/err"; then
  rm -rf "$stray"
  fail "notices were written for an archive no package owns"
fi
grep -q "libstray.a" "$stray/err" || fail "the refusal does not name the archive: $(cat "$stray/err")"
rm -rf "$stray"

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
for f in README LGPL-2.1 LICENSE THIRD_PARTY_NOTICES; do
  [[ -s $kitdir/$f ]] || fail "the relink kit has no $f"
done
grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$kitdir/LGPL-2.1" || fail "the kit's LGPL-2.1 is not the LGPL"
grep -q "relink.sh" "$kitdir/README" || fail "the kit's README does not say how to relink"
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
