#!/usr/bin/env bash
# The README's two commands on a fresh Debian 12 machine: a minimal root made with
# `debootstrap --variant=minbase bookworm` from the Debian mirror this machine's apt sources name,
# with this machine's CA certificates (so that its downloads, npm's too, verify as this machine's
# do), and a clone of the commit under test (this repository's HEAD) in /root/quendle. There, in a
# clean environment, `./quendle.sh run` must print a verdict and `./quendle.sh test` must pass.
#   tests/fresh_root.sh [--keep] [FOLDER]
# The root is made in a new folder in FOLDER (default: /var/tmp) and removed afterwards, unless
# --keep is given. proc, sys and dev are mounted into it and unmounted on every way out: an end, a
# failed step, an interruption. Needs root; installs debootstrap when it is missing.
set -euo pipefail
keep=false
if [ "${1:-}" == "--keep" ]; then
  keep=true
  shift
fi
[ "$(id -u)" -eq 0 ] || { echo "tests/fresh_root.sh needs root (debootstrap, chroot, mounts)" >&2; exit 2; }
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse HEAD)

# apt waits for a slow mirror and tries again instead of failing at once (here, and in the root).
apt_options=(-o Acquire::Retries=5 -o Acquire::http::Timeout=120)
if ! command -v debootstrap >/dev/null 2>&1; then
  apt-get "${apt_options[@]}" update
  DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" install -y --no-install-recommends debootstrap
fi

# The Debian mirror and its keyring, as this machine's apt sources name them (deb822 .sources or
# one-line sources.list): the first source of Debian's own packages (not its security suite).
# Prints "URI KEYRING" (KEYRING empty when none is named).
debian_mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush() {
           if (types ~ /(^| )deb( |$)/ && uri ~ /^https?:/ && suites ~ /(^| )bookworm( |$)/ && !found) {
             print uri, keyring; found = 1 }
           types = uri = suites = keyring = "" }
         /^[ \t]*$/ { flush(); next }
         /^#/ { next }
         tolower($1) == "types:" { $1 = ""; types = $0 }
         tolower($1) == "uris:" { uri = $2 }
         tolower($1) == "suites:" { $1 = ""; suites = $0 }
         tolower($1) == "signed-by:" { keyring = $2 }
         END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[ \t]*deb[ \t]\+\(\[\([^]]*\)\][ \t]\+\)\?\(https\?:[^ \t]*\)[ \t]\+bookworm[ \t].*/\3 \2/p' "$f" |
      sed 's/ .*signed-by=\([^ ]*\).*/ \1/; t; s/ .*/ /'
  done
}
read -r mirror keyring < <(debian_mirror | head -1) || true
[ -n "${mirror:-}" ] || { echo "no Debian bookworm mirror in this machine's apt sources" >&2; exit 1; }
keyring_option=()
[ -n "${keyring:-}" ] && [ -f "$keyring" ] && keyring_option=(--keyring="$keyring")

folder=${1:-/var/tmp}
mkdir -p "$folder"
work=$(cd "$(mktemp -d "$folder/quendle-fresh-root.XXXXXX")" && pwd -P)
root=$work/root
free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
[ "$free_kb" -ge $((6 * 1024 * 1024)) ] || { echo "$work has $((free_kb / 1024)) MB free, the root needs 6 GB" >&2; exit 1; }

# Every mount below the root (ours, or one a step left behind), deepest first.
mounted_below() {
  awk -v r="$root/" 'index($5 "/", r) == 1 { print length($5), $5 }' /proc/self/mountinfo | sort -rn | cut -d' ' -f2-
}
cleanup() {
  local status=$?
  set +e
  trap - EXIT INT TERM
  # What still runs inside the root (a test the interruption cut short) ends first: a mount a
  # process uses does not come off, and a process that goes on writing there keeps the folder from
  # being removed. A process can start another while the first round runs (a test's child, say),
  # so the rounds go on until none is left (for 10 s at most).
  local p m left found
  for _ in $(seq 50); do
    found=false
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/root" 2>/dev/null)" == "$root" ] || continue
      kill -KILL "${p#/proc/}" 2>/dev/null
      found=true
    done
    [ "$found" == true ] || break
    sleep 0.2
  done
  for _ in 1 2 3; do
    left=$(mounted_below)
    [ -n "$left" ] || break
    while read -r m; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done <<<"$left"
  done
  left=$(mounted_below)
  if [ -n "$left" ]; then
    echo "fresh root: still mounted, so the root stays in $work:" $left >&2
    [ "$status" -ne 0 ] || status=1
  elif [ "$keep" == true ]; then
    echo "fresh root: kept in $root"
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step() { echo "=== fresh root: $* ($(date +%T))"; }
# Each step runs in the background while this shell waits for it: a shell takes a signal (runs its
# trap) only once the command in its foreground has ended, and a step need not end on Ctrl-C
# (dpkg holds on, for one). The cleanup then ends what still runs in the root.
background() {
  "$@" &
  wait $!
}
# Runs a command inside the root with a clean environment, as a person's login would have it, and
# with Ctrl-C's default action (a command run in the background ignores it).
in_root() {
  background chroot "$root" /usr/bin/env -i --default-signal=INT,QUIT \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 CI=true "$@"
}

step "debootstrap --variant=minbase bookworm $mirror into $root"
for try in 1 2 3; do
  if background debootstrap --variant=minbase "${keyring_option[@]}" bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
    break
  fi
  tail -5 "$work/debootstrap.log"
  [ "$try" -lt 3 ] || { echo "debootstrap failed three times" >&2; exit 1; }
  echo "debootstrap failed; trying again"
  rm -rf --one-file-system "$root"
  sleep 10
done

# Mounts into the root. They receive what happens below their sources but send nothing back: on a
# machine whose / is shared (systemd's), a tmpfs on the root's dev/shm would otherwise also cover
# this machine's /dev/shm.
mount_in() {  # mount arguments... target (relative to the root)
  local target=$root/${*: -1}
  mkdir -p "$target"
  mount "${@:1:$#-1}" "$target"
  mount --make-rslave "$target"
}
mount_in -t proc proc proc
mount_in -t sysfs sysfs sys
mount_in --bind /dev dev
[ -d /dev/pts ] && mount_in --bind /dev/pts dev/pts
mount_in -t tmpfs -o mode=1777,nosuid,nodev shm dev/shm

# The machine's name lookup, a hosts file as an installed Debian has, apt that waits for a slow
# mirror, and no service started by a package's installation (nothing would end it).
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
printf 'Acquire::Retries "5";\nAcquire::http::Timeout "120";\n' >"$root/etc/apt/apt.conf.d/80retries"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

step "this machine's CA certificates"
in_root apt-get update
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ca-certificates
shopt -s nullglob
local_cas=(/usr/local/share/ca-certificates/*)
shopt -u nullglob
[ ${#local_cas[@]} -eq 0 ] || cp -r "${local_cas[@]}" "$root/usr/local/share/ca-certificates/"
in_root update-ca-certificates

step "a clone of $commit in /root/quendle"
git clone --quiet --no-checkout "$repo" "$root/root/quendle"
git -C "$root/root/quendle" checkout --quiet --detach "$commit"

step "./quendle.sh run"
{ in_root bash -c 'cd /root/quendle && ./quendle.sh run' | tee "$work/run.out"; } &
wait $!
# The verdict: what `quendle why` printed after the build's last line.
awk '/^\[[0-9]+\/[0-9]+\] |^ninja: / { verdict = ""; next } { verdict = verdict $0 "\n" }
     END { printf "%s", verdict }' "$work/run.out" >"$work/verdict"
grep -q '[[:alpha:]]' "$work/verdict" || { echo "./quendle.sh run printed no verdict" >&2; exit 1; }

step "./quendle.sh test"
tested=0
in_root bash -c 'cd /root/quendle && ./quendle.sh test' || tested=$?
# Why each test that did not run skipped (a test that finds a program missing skips): from the
# output of every test, which CTest keeps.
awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
     skipped { print "  " name ": " $0; skipped = 0 }
     /: Skipped$/ { skipped = 1 }
     /^SKIP: / { print "  " name ": " substr($0, 7) }' "$root/root/quendle/build/Testing/Temporary/LastTest.log" \
  >"$work/skipped" 2>/dev/null || true
if [ -s "$work/skipped" ]; then
  echo "skipped in the fresh root:"
  cat "$work/skipped"
fi
if [ "$tested" -ne 0 ]; then
  echo "./quendle.sh test failed in the fresh root:" >&2
  sed 's/^/  test /' "$root/root/quendle/build/Testing/Temporary/LastTestsFailed.log" >&2 2>/dev/null || true
  exit 1
fi
step "passed"
