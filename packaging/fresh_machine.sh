#!/usr/bin/env bash
# Proves the README's commands where a new user stands: builds a minimal
# Debian system of SUITE (bookworm, trixie) with debootstrap in WORK_DIR,
# clones the committed tree into it and, as a user with sudo, runs
# `make test`, a second `make` (which must install nothing), `make run`
# without a display, `make fuzz` briefly where the release is not the one
# CI's own machine runs, `make package` and `apt install` of both packages,
# then checks the installed programs and files. A second fresh system installs the
# pelmora-report package alone, which must bring no Qt library.
#   packaging/fresh_machine.sh SUITE WORK_DIR
# Needs root, debootstrap, unshare and Debian's archive; every mount lives in
# a private mount and PID namespace, so it vanishes with the run even when it
# is killed, and the systems are deleted at the end. The first system is kept
# as WORK_DIR/SUITE.tar.gz for the next run (FRESH=1 makes it anew).
set -euo pipefail
suite=$1 work=$2
me=${0##*/}
project=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
say() { echo "$me ($suite): $*"; }
[ "$(id -u)" = 0 ] || { say "needs root (debootstrap, chroot, mount)"; exit 1; }
for tool in debootstrap unshare chroot; do
  command -v "$tool" >/dev/null || { say "FAILED: no $tool here"; exit 1; }
done
unshare --mount --pid --fork true 2>/dev/null ||
  { say "FAILED: this machine cannot make mount and PID namespaces"; exit 1; }

# The archive this machine's apt uses, deb822 or one-line form.
archive=$(for list in /etc/apt/sources.list /etc/apt/sources.list.d/*; do
  [ ! -f "$list" ] || cat "$list"; done | awk '
  /^URIs:/ && $2 ~ /\/debian\/?$/ && !found { print $2; found = 1 }
  $1 == "deb" && $2 ~ /\/debian\/?$/ && !found { print $2; found = 1 }
  $1 == "deb" && $3 ~ /\/debian\/?$/ && !found { print $3; found = 1 }')
archive=${archive:-http://deb.debian.org/debian}
archive=${archive%/}

mkdir -p "$work"
work=$(cd "$work" && pwd)
# What a killed run left behind.
rm -rf --one-file-system "$work/$suite".run.* "$work"/pelmora-report_*.deb
pristine=$work/$suite.tar.gz
roots=()
cleanup() {
  local root
  for root in "${roots[@]}"; do rm -rf --one-file-system "$root"; done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# in_root ROOT SCRIPT: runs SCRIPT with bash in ROOT, in namespaces of its
# own holding /proc, a read-only /sys and a minimal /dev.
in_root() {
  unshare --mount --pid --uts --fork --kill-child --propagation private -- \
    /bin/bash -euc '
    root=$1 script=$2
    hostname fresh
    mount -t proc proc "$root/proc"
    mount -t sysfs -o ro sysfs "$root/sys"
    mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
    for node in null zero full random urandom tty; do
      touch "$root/dev/$node"; mount --bind "/dev/$node" "$root/dev/$node"
    done
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts \
      "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"; ln -s /proc/self/fd "$root/dev/fd"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
      DEBIAN_FRONTEND=noninteractive PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      /bin/bash -euc "$script" </dev/null' in_root "$@"
}

# new_root: a fresh copy of the pristine system; prints its path.
new_root() {
  local root
  root=$(mktemp -d "$work/$suite.run.XXXXXX")
  roots+=("$root")
  tar -C "$root" --numeric-owner -xzpf "$pristine"
  chmod 755 "$root"
  echo fresh >"$root/etc/hostname"
  printf '127.0.0.1 localhost\n127.0.1.1 fresh\n::1 localhost\n' \
    >"$root/etc/hosts"
  echo "$root"
}

if [ -n "${FRESH:-}" ] || [ ! -f "$pristine" ]; then
  say "debootstrap from $archive"
  root=$(mktemp -d "$work/$suite.run.XXXXXX")
  roots+=("$root")
  chmod 755 "$root"
  unshare --mount --propagation private -- debootstrap --variant=minbase \
    --include=git,make,sudo,ca-certificates "$suite" "$root" "$archive" \
    >"$work/$suite-debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/$suite-debootstrap.log"; say "FAILED: debootstrap"; exit 1; }
  { echo "deb $archive $suite main"
    echo "deb $archive $suite-updates main"
    echo "deb ${archive%/debian}/debian-security $suite-security main"
  } >"$root/etc/apt/sources.list"
  apt-config dump | grep -E '^Acquire::https?::Proxy ' \
    >"$root/etc/apt/apt.conf.d/99proxy" || true
  # No service starts inside.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  in_root "$root" 'apt-get -q update && apt-get -qy full-upgrade &&
    apt-get clean' >>"$work/$suite-debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/$suite-debootstrap.log"; say "FAILED: upgrade"; exit 1; }
  tar -C "$root" --numeric-owner -czf "$pristine.part" . &&
    mv "$pristine.part" "$pristine"
fi

log=$work/$suite.log
root=$(new_root)
git -c safe.directory='*' clone -q --no-hardlinks "$project" \
  "$root/home/pelmora"
commit=$(git -C "$root/home/pelmora" rev-parse --short HEAD)
say "make test, make package and apt install of $commit as a new user"
# The user of a new machine: a home holding the clone, sudo without a
# password in place of the one they would type.
in_root "$root" '
  useradd --home-dir /home/pelmora --shell /bin/bash user
  chown -R user: /home/pelmora
  echo "user ALL=(ALL) NOPASSWD: ALL" >/etc/sudoers.d/user
  apt-get -q update >/dev/null
  cd /home/pelmora
  as_user() { sudo -u user env HOME=/home/pelmora LANG=C.UTF-8 CI=true \
    bash -euc "$1"; }
  as_user "make test"
  # A second make installs nothing; the window without a display says so
  # and ends; the clang of a release other than 12 builds the fuzzers.
  second=$(as_user "make deps")
  case $second in *Installing:*)
    echo "FAILED: a second make installs: $second"; exit 1;; esac
  if run=$(as_user "make run" 2>&1); then
    echo "FAILED: make run without a display succeeded"; exit 1
  fi
  case $run in *"pelmora: needs a graphical session"*) ;; *)
    echo "FAILED: make run without a display: $run"; exit 1;; esac
  . /etc/os-release
  if [ "$VERSION_ID" != 12 ]; then as_user "make fuzz FUZZ_SECONDS=5"; fi
  as_user "make package"
  as_user "sudo apt-get install -y ./build/pelmora-report_*.deb ./build/pelmora_*.deb"
  status=0
  check() { "$@" || { echo "FAILED: $*"; status=1; }; }
  cd samples
  for run in "expected.txt:" "expected_grouped.txt:--group-hex --group-dec" \
    "expected_dreambox.txt:--dreambox --group-by-reader" \
    "expected.json:--json" "expected_srvid2.txt:--srvid2"; do
    /usr/bin/pelmora-report ${run#*:} 1.txt 2.htm >/tmp/out 2>/dev/null
    check cmp /tmp/out "${run%%:*}"
  done
  for file in /usr/bin/pelmora \
    /usr/share/applications/org.pelmora.Pelmora.desktop \
    /usr/share/icons/hicolor/scalable/apps/org.pelmora.Pelmora.svg \
    /usr/share/metainfo/org.pelmora.Pelmora.metainfo.xml \
    /usr/share/man/man1/pelmora.1.gz /usr/share/man/man1/pelmora-report.1.gz; do
    check test -f "$file"
  done
  check man -w pelmora-report >/dev/null
  cp ../build/pelmora-report_*.deb /tmp/
  exit $status' >"$log" 2>&1 || {
  tail -n 40 "$log"; say "FAILED (whole output: $log)"; exit 1; }
grep -E 'tests passed|tests failed' "$log" || true
cp "$root"/tmp/pelmora-report_*.deb "$work/"
rm -rf --one-file-system "$root"

root=$(new_root)
cp "$work"/pelmora-report_*.deb "$root/tmp/"
cp -r "$project/samples" "$root/tmp/samples"
say "apt install of pelmora-report alone"
in_root "$root" '
  apt-get -q update >/dev/null
  apt-get install -qy /tmp/pelmora-report_*.deb >/dev/null
  qt=$(dpkg-query -W -f "\${Package}\n" | grep "^libqt" || true)
  [ -z "$qt" ] || { echo "FAILED: pelmora-report brought in" $qt; exit 1; }
  cd /tmp/samples
  /usr/bin/pelmora-report 1.txt 2.htm 2>/dev/null | cmp - expected.txt ||
    { echo "FAILED: the installed pelmora-report"; exit 1; }' >>"$log" 2>&1 || {
  tail -n 20 "$log"; say "FAILED (whole output: $log)"; exit 1; }
rm -f "$work"/pelmora-report_*.deb
say "passed: make test, make package, both packages installed and checked, pelmora-report alone without Qt"
