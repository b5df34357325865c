#!/usr/bin/env bash
# scripts/link-order --check against a small link map: entries of our own
# code match a function whatever suffix link-time optimisation gave it,
# entries of the libraries match their numbered clones, and the check
# fails only once more than the allowed share of entries match nothing,
# naming them either way.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$work/link.map" <<'MAP'
Discarded input sections

 .text._ZN2mq3oldEv
                0x0000000000000000       0x10 /tmp/ccA.ltrans1.ltrans.o

Memory Configuration

Linker script and memory map

 .text._ZN2mq5startEv
                0x0000000000401000       0x40 /tmp/ccA.ltrans0.ltrans.o
 .text._ZN2mq6handleEv.lto_priv.7
                0x0000000000401040       0x40 /tmp/ccA.ltrans2.ltrans.o
 .text.unlikely._ZN2mq4coldEv.part.0.cold
                0x0000000000401080       0x20 /tmp/ccA.ltrans3.ltrans.o
 .text._ZN4grpc5parseEv.isra.0 0x00000000004010a0       0x30 /usr/lib/x86_64-linux-gnu/libgrpc.a(hpack_parser.cc.o)
 .text          0x00000000004010d0       0x80 /usr/lib/x86_64-linux-gnu/libgrpc.a(server.cc.o)
MAP

# order N: an order of the six sections above and N that are gone.
order() {
  {
    echo 'SECTIONS'
    echo '{'
    echo '  .text.first :'
    echo '  {'
    echo '    *(.text._ZN2mq5startEv .text._ZN2mq5startEv.*)'
    echo '    *(.text._ZN2mq6handleEv .text._ZN2mq6handleEv.*)'
    echo '    *(.text.unlikely._ZN2mq4coldEv .text.unlikely._ZN2mq4coldEv.*)'
    echo '    *libgrpc.a:hpack_parser.cc.o(.text._ZN4grpc5parseEv.isra.*)'
    echo '    *libgrpc.a:server.cc.o(.text)'
    # one the link discarded (still an input of it), and others no longer
    # in the link at all
    echo '    *(.text._ZN2mq3oldEv .text._ZN2mq3oldEv.*)'
    local i
    for ((i = 1; i <= $1; i++)); do echo "    *(.text._ZN2mq5gone${i}Ev .text._ZN2mq5gone${i}Ev.*)"; done
    echo '  }'
    echo '}'
    echo 'INSERT BEFORE .text;'
  } >"$work/order.ld"
}
check() { MQ_LINK_ORDER_FILE="$work/order.ld" "$root/scripts/link-order" --check "$work/link.map" 2>"$work/err"; }

# One of seven entries matches nothing: 14%.
order 1
MQ_LINK_ORDER_MISSING=20 check || fail "1 of 7 gone failed at 20%: $(cat "$work/err")"
grep -q '1 of the 7 entries' "$work/err" || fail "the gone entry was not reported: $(cat "$work/err")"
grep -qF '_ZN2mq5gone1Ev' "$work/err" || fail "the gone entry was not named: $(cat "$work/err")"
! MQ_LINK_ORDER_MISSING=10 check || fail "1 of 7 gone passed at 10%"
grep -q 'run scripts/link-order' "$work/err" || fail "no hint to make the order anew: $(cat "$work/err")"

# Three of nine fail at the default of 5%; none gone passes quietly.
order 3
! check || fail "3 of 9 gone passed"
grep -q '3 of the 9 entries' "$work/err" || fail "wrong count: $(cat "$work/err")"
order 0
check || fail "an order that fits failed: $(cat "$work/err")"
[[ ! -s $work/err ]] || fail "an order that fits printed: $(cat "$work/err")"

# An order that names nothing fails.
printf 'SECTIONS\n{\n}\n' >"$work/order.ld"
! check || fail "an empty order passed"
echo "link-order check: all cases pass"
