#!/usr/bin/env bash
# Packs the game and the server from this build, installs both packages on this machine, plays
# from the installed paths (the game's --version and a headless level, the server as its
# service user with its settings file, a match between two installed clients), then removes
# and purges them and checks what is left. Needs root and dpkg; skips (77) otherwise.
set -euo pipefail
build=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null; then
  echo "skipped: installing packages needs root and dpkg"; exit 77
fi
for p in capsa capsa-server; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    echo "skipped: $p is already installed on this machine; not replacing it"; exit 77
  fi
done
# One package test at a time on a machine (the packages are machine-wide).
exec 9>/tmp/capsa-package-test.lock
flock 9

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  dpkg -P capsa capsa-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/debs" >/dev/null)
debs=("$work"/debs/*.deb)
[ "${#debs[@]}" -eq 2 ] || fail "expected two packages, got ${debs[*]}"

# Every library ldd lists is pulled in by Depends: the ones the binary names itself directly
# (by the package or a name it provides), the rest through the dependencies' own: a virtual
# name there (<libjack-0.125>) is met by whichever installed package provides it.
for deb in "${debs[@]}"; do
  depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//')
  # A virtual name (libspdlog1.10-fmt9) stands for the installed package that provides it.
  real=$(for n in $depends; do
           if dpkg-query -W -f='${Status}' "$n" 2>/dev/null | grep -q ' installed$'; then echo "$n"; else
             dpkg-query -W -f='${Package}\t${Provides}\n' | awk -F'\t' -v n="$n" '
               { split($2, p, ", "); for (i in p) { sub(/ .*/, "", p[i]); if (p[i] == n) print $1 } }'
           fi
         done)
  closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
              --no-replaces --no-enhances $real 2>/dev/null | sed -n 's/^<\{0,1\}\([^ <>][^ <>]*\)>\{0,1\}$/\1/p' | sort -u)
  dpkg-deb -x "$deb" "$work/x"
  for bin in "$work"/x/usr/games/capsa "$work"/x/usr/bin/capsa-server; do
    [ -f "$bin" ] || continue
    needed=$(objdump -p "$bin" | awk '$1 == "NEEDED" {print $2}')
    for lib in $(ldd "$bin" | awk '$3 ~ /^\// {print $3}'); do
      owner=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -1 | cut -d: -f1) || true
      [ -z "$owner" ] && continue
      names="$owner $(dpkg-query -W -f='${Provides}' "$owner" 2>/dev/null | sed 's/([^)]*)//g; s/,/ /g')"
      if echo "$needed" | grep -qxF "$(basename "$lib")"; then pool=$depends; else pool=$closure; fi
      found=0
      for n in $names; do echo "$pool" | grep -qxF "$n" && found=1; done
      [ $found -eq 1 ] || fail "$(basename "$bin") links $lib of $owner, which Depends of $(basename "$deb") does not pull in"
    done
  done
  rm -rf "$work/x"
done

export DEBIAN_FRONTEND=noninteractive
dpkg -i "${debs[@]}" >/dev/null || apt-get -f install -y -q >/dev/null
dpkg-query -W -f='${Status}\n' capsa capsa-server | grep -c 'install ok installed' | grep -qx 2 || fail "not installed"

# The game, from its installed paths (cwd away from the sources).
cd /
version=$(/usr/games/capsa --version)
[[ "$version" == capsa\ * ]] || fail "capsa --version printed '$version'"
out=$(/usr/games/capsa --headless --autoplay --mode easy --level 1 --data-dir "$work/p0" --log-level off)
echo "installed autoplay: $out"
[[ "$out" == *won* ]] || fail "installed autoplay did not win level 1: $out"
[ -f /usr/share/icons/hicolor/256x256/apps/capsa.png ] || fail "no icon"

# The server, as its service user, with the installed settings (the command line wins).
getent passwd capsa-server >/dev/null || fail "no capsa-server user"
[ -d /var/lib/capsa-server ] || fail "no state folder"
[ "$(stat -c %U /var/lib/capsa-server)" = capsa-server ] || fail "state folder not owned by capsa-server"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify --man=no /lib/systemd/system/capsa-server.service || fail "the unit does not verify"
fi
runuser -u capsa-server -- /usr/bin/capsa-server --settings /etc/capsa-server/capsa-server.conf \
  --bind 127.0.0.1 --port 0 --log-level warn --race-slack 600 > "$work/server.out" 2> "$work/server.err" &
server_pid=$!
for _ in $(seq 1 100); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/server.out" | head -1)
[ -n "$port" ] || fail "the installed server did not listen: $(cat "$work/server.err")"
[ "$(curl -fsS "http://127.0.0.1:$port/healthz")" = ok ] || fail "/healthz"
[ -f /var/lib/capsa-server/server.db ] || fail "the server's database is not in its state folder"

# A match between two installed clients (headless bots play faster than the match's real time:
# the server above lets their inputs run ahead of it).
mkfifo "$work/host.out"
/usr/games/capsa --headless --autoplay --mode online --server "127.0.0.1:$port" --data-dir "$work/p1" \
  --sign-in Host --match host --level 5 --log-level off > "$work/host.out" &
host_pid=$!
exec 8<"$work/host.out"
read -r -t 30 code <&8 || fail "the host printed no room code"
joined=$(timeout 300 /usr/games/capsa --headless --autoplay --mode online --server "127.0.0.1:$port" \
  --data-dir "$work/p2" --sign-in Guest --match "join:$code" --log-level off)
hosted=$(timeout 60 cat <&8)
wait "$host_pid" || fail "the host's game failed"
echo "installed match: host '$hosted', guest '$joined'"
case "$hosted/$joined" in
  won*/lost*|lost*/won*) ;;
  *) fail "the match did not end with one winner: host '$hosted', guest '$joined'" ;;
esac
kill "$server_pid"; wait "$server_pid" || true; server_pid=

# The installed server behind HAProxy, rendered from the installed template: with
# --trusted-proxy, per-address limits and /geo judge the real clients (X-Forwarded-For and
# PROXY v2), run as the service user.
if command -v haproxy >/dev/null; then
  RENDER_CONFIG=/usr/share/doc/capsa-server/examples/render-config CAPSA_SERVER_USER=capsa-server \
    "$here/../server/trusted_proxy.sh" /usr/bin/capsa-server || fail "the installed server behind HAProxy"
else
  echo "the installed server behind HAProxy: skipped, haproxy is not installed"
fi

# Remove: only the settings (a conffile) and the state folder stay, as Debian expects.
dpkg -r capsa capsa-server >/dev/null
[ ! -e /usr/games/capsa ] && [ ! -e /usr/bin/capsa-server ] && [ ! -e /usr/share/capsa ] || fail "files left after remove"
[ -d /var/lib/capsa-server ] || fail "remove took the state folder"
left=$(dpkg -L capsa-server 2>/dev/null | grep -v '^/etc' | grep -v '^/\.$' || true)
[ -z "$left" ] || fail "remove left $left"
# Purge: nothing.
dpkg -P capsa capsa-server >/dev/null 2>&1
[ ! -e /var/lib/capsa-server ] && [ ! -e /etc/capsa-server ] || fail "purge left the state or the settings"
! getent passwd capsa-server >/dev/null || fail "purge left the capsa-server user"
echo "packages installed, played, removed and purged"
