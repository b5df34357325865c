#!/usr/bin/env bash
# Runs this module's tests against the fake panel, as a CI job would
# (docs/guides/testing-modules.md):
#
#   ./run.sh [CLI]
#
# CLI is tofu (the default), terraform (1.6 or later), or the path of
# either; it may also come from TEST_CLI. The panel is
# marquellon-fake-panel from PATH, or the binary MARQUELLON_FAKE_PANEL names.
#
#   1. start the panel on a free loopback port with seed.json; it makes up a
#      token and prints it with its address;
#   2. init, then test: every run in tests/ must pass;
#   3. test -test-directory=faults: a test step arms a fault, the module's
#      apply must fail with the panel's message, and afterwards the fault is
#      used up and the panel holds no server (the test's clean-up worked).
#
# Exits 0 when all of that holds.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cli=${1:-${TEST_CLI:-tofu}}
panel=${MARQUELLON_FAKE_PANEL:-marquellon-fake-panel}
cd "$here"

fail() { echo "run.sh: $*" >&2; exit 1; }
command -v "$cli" >/dev/null || fail "no $cli on PATH"
command -v "$panel" >/dev/null || fail "no $panel on PATH (or set MARQUELLON_FAKE_PANEL)"
command -v curl >/dev/null || fail "curl is needed for the control calls"
# Terraform reads .tftest.hcl files from 1.6 on; 1.5 has an older
# experimental test command.
version=$("$cli" version 2>/dev/null | sed -n 1p)
if [[ $version =~ ^Terraform\ v1\.[0-5]\. ]]; then
  fail "$version cannot run .tftest.hcl files; use Terraform 1.6 or later, or OpenTofu"
fi

# 1. The panel, in the background; stopped (SIGTERM) when the script ends.
panel_out=$(mktemp)
"$panel" --listen 127.0.0.1:0 --seed seed.json >"$panel_out" &
panel_pid=$!
trap 'kill "$panel_pid" 2>/dev/null || true; wait "$panel_pid" 2>/dev/null || true; rm -f "$panel_out"' EXIT
# Its first line names the address, the second the token.
for _ in $(seq 100); do
  grep -q '^token: ' "$panel_out" && break
  kill -0 "$panel_pid" 2>/dev/null || break
  sleep 0.1
done
MARQUELLON_ENDPOINT=$(sed -n 's/^listening on //p' "$panel_out")
MARQUELLON_API_TOKEN=$(sed -n 's/^token: //p' "$panel_out")
[[ -n $MARQUELLON_ENDPOINT && -n $MARQUELLON_API_TOKEN ]] || fail "the fake panel did not start"
export MARQUELLON_ENDPOINT MARQUELLON_API_TOKEN
echo "run.sh: fake panel at $MARQUELLON_ENDPOINT"

control() {  # METHOD PATH [BODY]: one call to the control interface
  local data=()
  # Anything but a GET carries a body, if only an empty one: the panel
  # refuses a POST without a length.
  [[ $1 == GET ]] || data=(--data-binary "${3-}")
  curl -fsS -X "$1" -H "Authorization: Bearer $MARQUELLON_API_TOKEN" \
    -H "Content-Type: application/json" "${data[@]}" "$MARQUELLON_ENDPOINT/_control$2"
}

# 2. The module's own tests.
"$cli" init -input=false -no-color >/dev/null
echo "run.sh: $cli test"
"$cli" test -no-color

# 3. The fault case: it must fail, and for the right reason.
control POST /reset >/dev/null
"$cli" init -input=false -no-color -test-directory=faults >/dev/null
echo "run.sh: $cli test -test-directory=faults (must fail)"
set +e
"$cli" test -no-color -test-directory=faults >"$panel_out.faults" 2>&1
rc=$?
set -e
cat "$panel_out.faults"
out=$(tr -s ' \n' ' ' <"$panel_out.faults")
rm -f "$panel_out.faults"
((rc != 0)) || fail "the fault case passed; it should have failed"
[[ $out == *"The panel is down for maintenance."* ]] || fail "the fault case failed without the panel's message"
[[ $(control GET /faults) == '{"data":[]}' ]] || fail "the fault was not used up"
[[ $(control GET /store/servers) == '{"data":[]}' ]] || fail "the fault case left a server behind"
[[ $(control GET /store/users) == '{"data":[]}' ]] || fail "the fault case left a user behind"
echo "run.sh: ok (tests passed, the fault case failed as it should)"
