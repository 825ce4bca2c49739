#!/usr/bin/env bash
# Checks a static build's pelmora-report as a receiver would get it: linked
# statically for ARCH's machine, with nothing to load at run time (it opens
# no file but the ones it is given, in every mode and in a locale that
# would need a module), and packed by make_ipk.sh into .ipk packages and a
# .tar.gz that opkg and tar read, the same byte for byte on a second run.
#   packaging/check_static.sh BUILD_DIR ARCH SAMPLES
set -euo pipefail
build=$1 arch=$2 samples=$3
program=$build/bin/pelmora-report
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

case $arch in
  armhf) machine=ARM qemu=qemu-arm ;;
  arm64) machine=AArch64 qemu=qemu-aarch64 ;;
  amd64) machine='Advanced Micro Devices X86-64' qemu=qemu-x86_64 ;;
  *) echo "check_static.sh: ARCH must be armhf, arm64 or amd64" >&2; exit 2 ;;
esac

# check_binary FILE: built for the machine, with no program interpreter and
# no dynamic section, stripped.
check_binary() {
  local file=$1
  [ "$(readelf -hW "$file" | sed -n 's/^ *Machine: *//p')" = "$machine" ] ||
    fail "$file is not for $machine"
  if readelf -lW "$file" | grep -q INTERP; then
    fail "$file has a program interpreter"
  fi
  readelf -dW "$file" | grep -q 'There is no dynamic section' ||
    fail "$file has a dynamic section"
  if readelf -SW "$file" | grep -q '\.symtab'; then
    fail "$file is not stripped"
  fi
}
check_binary "$program"

# The files each mode opens, as the system calls name them: qemu-user
# traces any machine's program, this one's too, where ptrace may be barred.
trace=("$qemu" -strace)
cp "$samples/answers.txt" "$samples/2.htm" "$work/"
for switches in "" "--json" "--srvid2" "--stats --json" "--services"; do
  # shellcheck disable=SC2086
  (cd "$work" && LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 "${trace[@]}" \
    "$program" $switches answers.txt 2.htm 2>"$work/trace" >/dev/null) ||
    fail "pelmora-report $switches under the trace"
  opened=$(grep -E 'open(at)?\(' "$work/trace" | grep -v ENOENT |
    sed -E 's/^[^"]*"([^"]*)".*/\1/' | sort -u | tr '\n' ' ')
  [ "$opened" = "2.htm answers.txt " ] ||
    fail "pelmora-report $switches opened: $opened"
  if grep -E 'open(at)?\(' "$work/trace" | grep -q ENOENT; then
    fail "pelmora-report $switches looked for: $(grep ENOENT "$work/trace")"
  fi
done

# The packages, made twice.
"$here/make_ipk.sh" "$build" "$arch" "$work/first" >/dev/null
"$here/make_ipk.sh" "$build" "$arch" "$work/second" >/dev/null
version=$(sed -n 's/^Version: //p' "$build/packaging/ipk-control")
for file in "$work"/first/*; do
  cmp -s "$file" "$work/second/${file##*/}" ||
    fail "${file##*/} differs on a second run"
done

data_listing="drwxr-xr-x 0/0 ./
drwxr-xr-x 0/0 ./usr/
drwxr-xr-x 0/0 ./usr/bin/
-rwxr-xr-x 0/0 ./usr/bin/pelmora-report
drwxr-xr-x 0/0 ./usr/share/
drwxr-xr-x 0/0 ./usr/share/doc/
drwxr-xr-x 0/0 ./usr/share/doc/pelmora-report/
-rw-r--r-- 0/0 ./usr/share/doc/pelmora-report/copyright
drwxr-xr-x 0/0 ./usr/share/man/
drwxr-xr-x 0/0 ./usr/share/man/man1/
-rw-r--r-- 0/0 ./usr/share/man/man1/pelmora-report.1.gz"
listing() { tar -tvzf "$1" | awk '{ print $1, $2, $6 }'; }
ipks=("$work"/first/*.ipk)
[ -f "${ipks[0]}" ] || fail "no .ipk"
for ipk in "${ipks[@]}"; do
  name=${ipk##*/}
  ipk_arch=${name#pelmora-report_"$version"_}
  ipk_arch=${ipk_arch%.ipk}
  dir=$work/$ipk_arch
  mkdir "$dir"
  [ "$(ar t "$ipk" | tr '\n' ' ')" = \
    "debian-binary control.tar.gz data.tar.gz " ] ||
    fail "$name holds $(ar t "$ipk" | tr '\n' ' ')"
  (cd "$dir" && ar x "$ipk")
  [ "$(cat "$dir/debian-binary")" = "2.0" ] || fail "$name: debian-binary"
  [ "$(listing "$dir/control.tar.gz" | tr '\n' ' ')" = \
    "drwxr-xr-x 0/0 ./ -rw-r--r-- 0/0 ./control " ] ||
    fail "$name: control.tar.gz holds $(listing "$dir/control.tar.gz")"
  [ "$(listing "$dir/data.tar.gz")" = "$data_listing" ] ||
    fail "$name: data.tar.gz holds $(listing "$dir/data.tar.gz")"
  for field in Package:pelmora-report "Version:$version" \
    "Architecture:$ipk_arch" Section:utils; do
    [ "$(dpkg-deb -f "$ipk" "${field%%:*}")" = "${field#*:}" ] ||
      fail "$name: ${field%%:*} is not ${field#*:}"
  done
  for field in Maintainer Description; do
    [ -n "$(dpkg-deb -f "$ipk" $field)" ] || fail "$name: no $field"
  done
  [ -z "$(dpkg-deb -f "$ipk" Depends)" ] || fail "$name has Depends"
  dpkg-deb -x "$ipk" "$dir/root"
  cmp -s "$dir/root/usr/bin/pelmora-report" "$program" ||
    fail "$name: the packed program differs from the built one"
  check_binary "$dir/root/usr/bin/pelmora-report"
  grep -q '^License: LGPL-2.1+' "$dir/root/usr/share/doc/pelmora-report/copyright" ||
    fail "$name: the copyright file lacks the C library's licence"
done
case $arch in
  armhf) [ -f "$work/first/pelmora-report_${version}_cortexa15hf-neon-vfpv4.ipk" ] ||
    fail "no cortexa15hf-neon-vfpv4 package" ;;
esac

tarballs=("$work"/first/*.tar.gz)
[ ${#tarballs[@]} -eq 1 ] && [ -f "${tarballs[0]}" ] || fail "no .tar.gz"
top=$(basename "${tarballs[0]}" .tar.gz)
[[ $top == pelmora-report-$version-linux-* ]] || fail "the .tar.gz is $top"
[ "$(listing "${tarballs[0]}")" = "drwxr-xr-x 0/0 $top/
-rw-r--r-- 0/0 $top/copyright
-rwxr-xr-x 0/0 $top/pelmora-report
-rw-r--r-- 0/0 $top/pelmora-report.1" ] ||
  fail "$top.tar.gz holds $(listing "${tarballs[0]}")"
exit $status
