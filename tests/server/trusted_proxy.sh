#!/usr/bin/env bash
# Behind HAProxy with --trusted-proxy, per-address limits and /geo judge the real clients
# (their loopback addresses 127.0.0.2 and 127.0.0.3), not the balancer; a client that writes
# its own X-Forwarded-For, through the balancer or straight to the node, cannot pick its
# address. Then the same behind HAProxy ending TLS and naming the client in a PROXY protocol
# v2 header, and hand-written PROXY headers: believed from the balancer's address only, and
# a bad one closes the connection.
#   trusted_proxy.sh SERVER   (the built server, or the installed /usr/bin/capsa-server)
# RENDER_CONFIG: the template's renderer to use (default: the sources'; the package test
# gives the installed one). CAPSA_SERVER_USER: run the server as this user (with runuser).
set -u
server=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
render=${RENDER_CONFIG:-$root/server/haproxy/render-config}
command -v haproxy >/dev/null || { echo "skipped: haproxy is not installed"; exit 77; }
work=$(mktemp -d)
data=$work/data
mkdir -p "$data"
as=()
if [ -n "${CAPSA_SERVER_USER:-}" ]; then
  chmod 755 "$work"
  chown "$CAPSA_SERVER_USER" "$data"
  as=(runuser -u "$CAPSA_SERVER_USER" --)
fi
spid= hpid= spid2= hpid2=
trap 'for p in $spid $hpid $spid2 $hpid2; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/server.err" 2>/dev/null; exit 1; }
freeport() { node -e "const s=require('net').createServer().listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})"; }

"${as[@]}" "$server" --bind 127.0.0.1 --port 0 --db "$data/s.db" --trusted-proxy 127.0.0.1/32 --max-per-address 1 \
  --max-pending-per-address 1 --log-level warn > "$work/server.out" 2> "$work/server.err" &
spid=$!
for _ in $(seq 1 50); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/server.out")
[ -n "$port" ] || fail "the server did not start"
hport=$(freeport)
"$render" "127.0.0.1:$hport" "n1=127.0.0.1:$port" > "$work/haproxy.cfg"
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
echo "X-Forwarded-For: ok"

# PROXY protocol v2, behind HAProxy ending TLS with a certificate of a test CA.
"$here/make_test_ca.sh" "$work/ca" || fail "could not make the test CA"
cat "$work/ca/server.pem" "$work/ca/server.key" > "$work/ca/haproxy.pem"
"${as[@]}" "$server" --bind 127.0.0.1 --port 0 --db "$data/s2.db" --trusted-proxy 127.0.0.1/32 --max-per-address 1 \
  --max-pending-per-address 1 --log-level warn > "$work/server2.out" 2> "$work/server2.err" &
spid2=$!
for _ in $(seq 1 50); do grep -q listening "$work/server2.out" 2>/dev/null && break; sleep 0.1; done
port2=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/server2.out")
[ -n "$port2" ] || fail "the second server did not start"
hport2=$(freeport)
"$render" --proxy-protocol --tls-pem "$work/ca/haproxy.pem" "127.0.0.1:$hport2" \
  "n1=127.0.0.1:$port2" > "$work/haproxy2.cfg"
grep -q 'send-proxy-v2' "$work/haproxy2.cfg" || fail "the template sends no PROXY header"
haproxy -f "$work/haproxy2.cfg" -db > "$work/haproxy2.log" 2>&1 &
hpid2=$!
tls=(--cacert "$work/ca/ca.pem")
for _ in $(seq 1 50); do curl -fs "${tls[@]}" "https://127.0.0.1:$hport2/healthz" >/dev/null 2>&1 && break; sleep 0.1; done
hss() {  # from-address [extra curl args]: the handshake's status through the TLS balancer
  local from=$1; shift
  curl -s -o /dev/null -w '%{http_code}' "${tls[@]}" --interface "$from" "$@" \
    "https://127.0.0.1:$hport2/socket.io/?EIO=4&transport=polling"
}
[ "$(curl -s "${tls[@]}" "https://127.0.0.1:$hport2/healthz")" = ok ] || fail "/healthz through HAProxy's TLS and PROXY header"
[ "$(hss 127.0.0.2)" = 200 ] || fail "PROXY: the first player's handshake"
[ "$(hss 127.0.0.3)" = 200 ] || fail "PROXY: a second player behind the same balancer was refused"
[ "$(hss 127.0.0.2)" = 429 ] || fail "PROXY: the first player's second session passed its per-address limit"
[ "$(hss 127.0.0.2 -H 'X-Forwarded-For: 127.0.0.77')" = 429 ] || fail "PROXY: a player picked its address with X-Forwarded-For"
echo "PROXY v2 through HAProxy: 127.0.0.2 and .3 admitted once each, .2's second session 429"

pv2() { node "$here/proxy_v2_request.js" "$@" 2>&1; }
# From the trusted balancer's address, the header names the client: /geo judges 8.8.8.8.
geo=$(pv2 127.0.0.1 "$port2" 8.8.8.8 /geo)
[[ "$geo" == *'"countryCode":"US"'* ]] || fail "/geo did not judge the PROXY header's client: $geo"
geo=$(pv2 127.0.0.1 "$port2" 8.8.8.8 /geo ipv6-mapped)
[[ "$geo" == *'"countryCode":"US"'* ]] || fail "/geo did not judge an IPv4-mapped PROXY client: $geo"
# LOCAL (a balancer's own health check): the balancer speaks for itself.
[[ "$(pv2 127.0.0.1 "$port2" 8.8.8.8 /healthz local)" == *ok* ]] || fail "a LOCAL PROXY header was not served"
# The per-address limit counts the header's client, not the balancer.
[[ "$(pv2 127.0.0.1 "$port2" 127.0.0.9 '/socket.io/?EIO=4&transport=polling')" == *' 200 '* ]] || fail "PROXY client .9's first session"
[[ "$(pv2 127.0.0.1 "$port2" 127.0.0.9 '/socket.io/?EIO=4&transport=polling')" == *' 429 '* ]] || fail "PROXY client .9 passed its limit"
# From anyone else a PROXY header is refused: closed with no answer, whatever it names.
[ "$(pv2 127.0.0.4 "$port2" 8.8.8.8 /geo)" = closed ] || fail "an untrusted peer's PROXY header was answered"
# A bad header from the balancer closes its connection; the server goes on.
for kind in version3 truncated-length huge-length; do
  [ "$(pv2 127.0.0.1 "$port2" 8.8.8.8 /geo "$kind")" = closed ] || fail "a $kind PROXY header was answered"
done
[ "$(curl -s "http://127.0.0.1:$port2/healthz")" = ok ] || fail "the server stopped serving after bad PROXY headers"
grep -q "not a trusted proxy" "$work/server2.err" || fail "the untrusted PROXY header was not logged"
echo "ok"
