#!/usr/bin/env bash
# Behind HAProxy with --trusted-proxy, per-address limits and /geo judge the real clients
# (their loopback addresses 127.0.0.2 and 127.0.0.3), not the balancer; a client that writes
# its own X-Forwarded-For, through the balancer or straight to the node, cannot pick its
# address.
set -u
server=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
command -v haproxy >/dev/null || { echo "skipped: haproxy is not installed"; exit 77; }
work=$(mktemp -d)
spid= hpid=
trap '[ -n "$spid" ] && kill "$spid" 2>/dev/null; [ -n "$hpid" ] && kill "$hpid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/server.err" 2>/dev/null; exit 1; }
freeport() { node -e "const s=require('net').createServer().listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})"; }

"$server" --port 0 --db "$work/s.db" --trusted-proxy 127.0.0.1/32 --max-per-address 1 \
  --max-pending-per-address 1 --log-level warn > "$work/server.out" 2> "$work/server.err" &
spid=$!
for _ in $(seq 1 50); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/server.out")
[ -n "$port" ] || fail "the server did not start"
hport=$(freeport)
"$root/server/haproxy/render-config" "127.0.0.1:$hport" "n1=127.0.0.1:$port" > "$work/haproxy.cfg"
haproxy -f "$work/haproxy.cfg" -db > "$work/haproxy.log" 2>&1 &
hpid=$!
for _ in $(seq 1 50); do curl -fs "http://127.0.0.1:$hport/healthz" >/dev/null 2>&1 && break; sleep 0.1; done

hs() {  # from-address via [extra curl args]: the handshake's HTTP status
  local from=$1 to=$2; shift 2
  curl -s -o /dev/null -w '%{http_code}' --interface "$from" "$@" "http://127.0.0.1:$to/socket.io/?EIO=4&transport=polling"
}
# Two players behind the balancer: one session each is theirs; a second one of the same player
# is over its own limit, whatever it writes in X-Forwarded-For.
[ "$(hs 127.0.0.2 "$hport")" = 200 ] || fail "the first player's handshake through HAProxy"
[ "$(hs 127.0.0.3 "$hport")" = 200 ] || fail "a second player behind the same balancer was refused"
[ "$(hs 127.0.0.2 "$hport")" != 200 ] || fail "the first player's second session passed its per-address limit"
[ "$(hs 127.0.0.2 "$hport" -H 'X-Forwarded-For: 127.0.0.77')" != 200 ] || fail "a player picked its address through the balancer"
# Straight to the node from an address it does not trust: the header counts for nothing.
[ "$(hs 127.0.0.4 "$port" -H 'X-Forwarded-For: 127.0.0.88')" = 200 ] || fail "an untrusted client's first session"
[ "$(hs 127.0.0.4 "$port" -H 'X-Forwarded-For: 127.0.0.99')" != 200 ] || fail "an untrusted client escaped its limit with the header"
# /geo judges the forwarded address from the trusted balancer only.
geo_trusted=$(curl -s --interface 127.0.0.6 -H 'X-Forwarded-For: 8.8.8.8' "http://127.0.0.1:$hport/geo")
geo_direct=$(curl -s --interface 127.0.0.5 -H 'X-Forwarded-For: 8.8.8.8' "http://127.0.0.1:$port/geo")
echo "geo through HAProxy with 8.8.8.8 forwarded by the client: $geo_trusted; straight: $geo_direct"
[ "$geo_direct" = '{}' ] || fail "/geo believed an untrusted header: $geo_direct"
# Through HAProxy the client's own header is kept in front of the address HAProxy adds, so the
# right-most hop, the client's real (loopback) address, is judged.
[ "$geo_trusted" = '{}' ] || fail "/geo took a hop the client wrote: $geo_trusted"
geo_proxy=$(curl -s --interface 127.0.0.1 -H 'X-Forwarded-For: 8.8.8.8' "http://127.0.0.1:$port/geo")
[[ "$geo_proxy" == *'"countryCode":"US"'* ]] || fail "/geo did not judge the address a trusted proxy forwarded: $geo_proxy"
echo "ok"
