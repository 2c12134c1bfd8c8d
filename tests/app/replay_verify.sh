#!/usr/bin/env bash
# capsa --replay FILE --verify: a valid replay prints its result and exits 0; a forged, cut or
# later-format one says why and exits non-zero, never crashing.
set -u
capsa=$1
dir=$(dirname "$0")/replays
fail() { echo "FAIL: $*"; exit 1; }

out=$("$capsa" --replay "$dir/empty-bottle-won.capr" --verify --log-level off) || fail "a valid replay exits non-zero"
[[ "$out" == "won score=0 seconds=0.09" ]] || fail "valid replay printed: $out"

check_refused() {
    local file=$1 want=$2 err code
    err=$("$capsa" --replay "$dir/$file" --verify --log-level off 2>&1 >/dev/null)
    code=$?
    [[ $code -ne 0 && $code -lt 128 ]] || fail "$file: exit $code"
    [[ "$err" == *"$want"* ]] || fail "$file: said: $err"
}
check_refused forged-win.capr "it claims won, its inputs give unfinished"
check_refused truncated.capr "truncated"
check_refused later-format.capr "replay format 2, this build reads format 1"
check_refused no-such-file.capr "cannot read the replay"
echo ok
