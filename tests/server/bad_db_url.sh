#!/usr/bin/env bash
# capsa-server given a database it cannot open stops at start with one clear line that
# names the address without its password.
set -u
server=$1
secret=Ex4mpleSecret
out=$(timeout 20 "$server" --port 0 --db "postgresql://capsa:$secret@127.0.0.1:1/capsa" 2>&1 >/dev/null)
rc=$?
fail() { echo "FAIL: $*"; echo "$out"; exit 1; }
[ "$rc" -eq 1 ] || fail "exit status $rc, not 1"
grep -q 'cannot open database postgresql://capsa:\*\*\*@127.0.0.1:1/capsa: .*refused' <<<"$out" || fail "no clear error"
grep -q "$secret" <<<"$out" && fail "the password is in the log"
echo "ok: $out"
