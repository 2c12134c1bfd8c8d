#!/usr/bin/env bash
# capsa --server HOST:PORT takes its configuration from whatever serves /config.json there
# (here capsa-server with a document of its own), and without a server starts on the built-in
# copy within its first second.
set -euo pipefail
capsa=$1
server=$2
dir=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$dir"
}
trap cleanup EXIT

cat > "$dir/config.json" <<'DOC'
{"AdConfig":{"BannerShow":true},"GameData":{"Version":1,"Rate":3,"GameServer":"192.0.2.1:9"}}
DOC
"$server" --port 0 --db "$dir/server.db" --config "$dir/config.json" --log-level warn > "$dir/server.out" &
pid=$!
for _ in $(seq 50); do grep -q 'listening on' "$dir/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/.*listening on http:\/\/[0-9.]*:\([0-9]*\).*/\1/p' "$dir/server.out")
test -n "$port"

"$capsa" --headless --seconds 2 --server "127.0.0.1:$port" --data-dir "$dir/a" > "$dir/with.log" 2>&1
grep -q "configuration from http://127.0.0.1:$port/config.json" "$dir/with.log"
grep -q "game server 127.0.0.1:$port" "$dir/with.log"

kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
"$capsa" --headless --seconds 1 --server "127.0.0.1:$port" --data-dir "$dir/b" > "$dir/without.log" 2>&1
grep -q "configuration from the built-in copy" "$dir/without.log"
echo "server option ok"
