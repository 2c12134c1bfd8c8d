#!/usr/bin/env bash
# capsa-server as an operator runs it: --version; a settings file read at start (the command
# line wins); JSON logs, one object per line, with quotes and control bytes escaped; SIGHUP
# reopens a rotated log, applies a new log level at once and names the settings that wait for
# a restart; --redis with a SQLite database is refused.
set -u
server=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; [ -f "$work/log" ] && cat "$work/log"; exit 1; }

[[ "$("$server" --version)" =~ ^capsa-server\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version"

# A folder name with a quote and a tab: the database line must stay one valid JSON object.
dir="$work/a\"b	c"
mkdir -p "$dir"
printf 'log-level = info\nport = 1\ndb = %s/s.db\n' "$dir" > "$work/c.conf"
"$server" --settings "$work/c.conf" --port 0 --log-format json --log-file "$work/log" > "$work/out" &
pid=$!
for _ in $(seq 1 50); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.1; done
grep -q 'listening on http://127.0.0.1:[0-9]*$' "$work/out" || fail "did not listen on a free port (the command line's --port 0)"
grep -q 'listening on http://127.0.0.1:1$' "$work/out" && fail "the settings file won over the command line"
[ -f "$dir/s.db" ] || fail "the settings file's db was not used"

mv "$work/log" "$work/log.1"
sed -i 's/log-level = info/log-level = debug/' "$work/c.conf"
echo 'max-connections = 5' >> "$work/c.conf"
kill -HUP "$pid"
for _ in $(seq 1 50); do grep -q 'settings read again' "$work/log" 2>/dev/null && break; sleep 0.1; done
kill "$pid"; wait "$pid"; rc=$?; pid=
[ "$rc" -eq 0 ] || fail "exit $rc after SIGTERM"

node -e '
const fs = require("fs");
const [old, cur] = process.argv.slice(1).map((f) => fs.readFileSync(f, "utf8").trim().split("\n").map((l) => JSON.parse(l)));
const has = (lines, re) => lines.some((o) => re.test(o.message));
if (!old.every((o) => o.time && o.level && typeof o.message === "string")) throw new Error("a line lacks time, level or message");
if (!old.some((o) => o.message.includes("a\"b\tc"))) throw new Error("the quoted path did not survive as text");
if (!has(cur, /^SIGHUP: log level debug$/)) throw new Error("the new level was not applied");
if (!has(cur, /max-connections changed .* next restart/)) throw new Error("a setting waiting for a restart was not named");
if (has(old, /SIGHUP/)) throw new Error("the rotated file got lines after SIGHUP");
' "$work/log.1" "$work/log" || fail "the JSON logs"

out=$("$server" --redis redis://127.0.0.1:1 --db "$work/x.db" 2>&1); rc=$?
[ "$rc" -eq 2 ] && grep -q 'needs a PostgreSQL --db' <<<"$out" || fail "--redis with SQLite: $rc $out"
echo "ok"
