#!/usr/bin/env bash
# `apt install ./capsa_*.deb ./capsa-server_*.deb` in a clean Debian 12 made with debootstrap
# (minbase): apt must pull every library the game and the server need from Depends alone.
# Then both run from the chroot: the game's --version and a headless level, the server's
# --version, and ldd finds every library. Needs root, debootstrap and a Debian mirror; skips
# (77) otherwise. The pristine base and the downloaded packages are kept in
# /var/cache/capsa-debootstrap, so a later run only copies and installs.
set -euo pipefail
build=$1
mirror=${CAPSA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap >/dev/null; then
  echo "skipped: a debootstrap chroot needs root and debootstrap (scripts/setup installs it)"; exit 77
fi
if ! curl -fsI --max-time 15 "$mirror/dists/bookworm/Release" >/dev/null; then
  echo "skipped: the Debian mirror $mirror cannot be reached; the Depends check of the package test stands"; exit 77
fi
cache=/var/cache/capsa-debootstrap
mkdir -p "$cache/archives/partial"
exec 9>"$cache/lock"
flock 9   # one base at a time, and one user of the shared package cache

work=$(mktemp -d)
root=$work/root
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" || true; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ ! -f "$cache/base/.complete" ]; then
  rm -rf "$cache/base"
  debootstrap --variant=minbase bookworm "$cache/base" "$mirror" > "$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log"; fail "debootstrap"; }
  touch "$cache/base/.complete"
fi
cp -a "$cache/base" "$root"
rm -f "$root/.complete"

(cd "$build" && cpack -G DEB -B "$work/debs" >/dev/null)
debs=("$work"/debs/*.deb)
[ "${#debs[@]}" -eq 2 ] || fail "expected two packages, got ${debs[*]}"
cp "${debs[@]}" "$root/tmp/"

cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --bind "$cache/archives" "$root/var/cache/apt/archives" && mounted+=("$root/var/cache/apt/archives")
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive "$@"; }

in_root apt-get update -q > "$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; fail "apt-get update in the chroot"; }
in_root sh -c 'cd /tmp && apt-get install -y -q ./capsa_*.deb ./capsa-server_*.deb' >> "$work/apt.log" 2>&1 ||
  { tail -30 "$work/apt.log"; fail "apt install of the two packages in a clean Debian 12"; }
grep -m1 'newly installed' "$work/apt.log"
in_root dpkg-query -W -f='${Package} ${Status}\n' capsa capsa-server | grep -c 'install ok installed' | grep -qx 2 ||
  fail "the packages are not both installed"

missing=$(in_root ldd /usr/games/capsa /usr/bin/capsa-server | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries not pulled in: $missing"
version=$(in_root sh -c 'cd / && /usr/games/capsa --version')
[[ "$version" == capsa\ * ]] || fail "capsa --version printed '$version'"
out=$(in_root sh -c 'cd / && /usr/games/capsa --headless --autoplay --mode easy --level 1 --data-dir /tmp/p --log-level off')
[[ "$out" == *won* ]] || fail "the game in the chroot did not win level 1: $out"
server=$(in_root /usr/bin/capsa-server --version)
[[ "$server" == capsa-server\ * ]] || fail "capsa-server --version printed '$server'"
in_root getent passwd capsa-server >/dev/null || fail "the package made no capsa-server user"
echo "clean Debian 12 (debootstrap minbase): apt installed both packages; $version, $server; autoplay: $out"
