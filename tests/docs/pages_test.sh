#!/usr/bin/env bash
# What a user copies from the registry pages and the README: every HCL
# snippet (```terraform, ```hcl or ```tf blocks) is as `tofu fmt` writes
# it; every page of docs/ but the index is in a subcategory; docs/ holds
# nothing but the registry's pages.
#
#   pages_test.sh SOURCE_DIR
set -euo pipefail

src=$1
tofu=${MQ_TOFU:-$("$src/scripts/install-tofu")}
work=$(mktemp -d /tmp/mq-pages.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The snippets, one file each, named after the page and the line they start on.
pages=()
while IFS= read -r page; do pages+=("$page"); done < <(cd "$src" && find docs -name '*.md' | LC_ALL=C sort)
pages+=(README.md)
count=0
for page in "${pages[@]}"; do
  [[ -f $src/$page ]] || continue
  mkdir -p "$work/snippets"
  awk -v out="$work/snippets" -v page="$page" '
    /^```(terraform|hcl|tf)[[:space:]]*$/ && !inside {
      inside = 1; file = out "/" n++ ".tf"; printf "" >file; print file "\t" page ":" NR + 1 >(out "/index"); next
    }
    /^```/ && inside { inside = 0; close(file); next }
    inside { print >file }
  ' "$src/$page"
  [[ -f $work/snippets/index ]] || continue
  while IFS=$'\t' read -r file where; do
    count=$((count + 1))
    if ! diff=$(cd "$work" && TF_CLI_CONFIG_FILE=/dev/null "$tofu" fmt -check -diff -no-color "$file" 2>&1); then
      fail "$where: the snippet is not as tofu fmt writes it:"
      echo "$diff" | sed 's/^/    /' >&2
    fi
  done <"$work/snippets/index"
  rm -rf "$work/snippets"
done
((count > 50)) || fail "only $count HCL snippets found; the pages hold far more"
echo "tofu fmt -check: $count snippets"

# Front matter: a subcategory on every page but the index (which the
# registry shows above all groups and must not have one).
while IFS= read -r page; do
  [[ $page == docs/index.md ]] && continue
  sub=$(awk 'NR == 1 && $0 != "---" { exit } NR > 1 && $0 == "---" { exit } /^subcategory: / { sub(/^subcategory: /, ""); gsub(/"/, ""); print }' "$src/$page")
  [[ -n $sub ]] || fail "$page has no subcategory"
done < <(cd "$src" && find docs -name '*.md' | LC_ALL=C sort)

# Only the registry's pages live under docs/.
while IFS= read -r f; do
  case $f in
    docs/index.md | docs/resources/*.md | docs/data-sources/*.md | docs/ephemeral-resources/*.md | docs/guides/*.md) ;;
    # Terraform 1.14 and newer: list resources and actions have folders of their own.
    docs/list-resources/*.md | docs/actions/*.md) ;;
    *) fail "$f is not a registry page; docs/ is the registry's folder" ;;
  esac
done < <(cd "$src" && find docs -type f | LC_ALL=C sort)

((failures == 0)) || { echo "$failures failures" >&2; exit 1; }
echo "ok"
