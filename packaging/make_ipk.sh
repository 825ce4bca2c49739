#!/usr/bin/env bash
# Packs a static build's pelmora-report for receiver images and routers: an
# .ipk for opkg under each name their feeds give the machine, and a .tar.gz
# for a system with another package manager or none.
#   packaging/make_ipk.sh STATIC_DIR ARCH [OUT_DIR]
# ARCH is armhf, arm64 or amd64; the files go to OUT_DIR (STATIC_DIR when
# not given). Every file is the same byte for byte on each run from the same
# tree: its times are the changelog's date, its owner root, its order sorted.
set -euo pipefail
build=$1 arch=$2
here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "${3:-$1}" && cd "${3:-$1}" && pwd)

# Debian's armhf is ARMv7-A with VFPv3-D16 hard float, which every ARMv7
# hard-float receiver runs; its images name the machine by its core.
case $arch in
  armhf)
    ipk_archs="cortexa15hf-neon-vfpv4 cortexa9hf-neon cortexa9hf-vfp
      cortexa7hf-neon-vfpv4 cortexa7hf-vfp armv7ahf-neon armv7vehf-neon"
    tar_arch=armv7hf ;;
  arm64) ipk_archs=aarch64 tar_arch=aarch64 ;;
  amd64) ipk_archs=x86_64 tar_arch=x86_64 ;;
  *) echo "make_ipk.sh: ARCH must be armhf, arm64 or amd64" >&2; exit 2 ;;
esac

generated=$build/packaging
version=$(sed -n 's/^Version: //p' "$generated/ipk-control")
epoch=$(date -d "$(sed -n 's/^ -- .*>  //p' "$here/changelog.in" | head -1)" +%s)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# pack DIR ARCHIVE [ENTRY]: ENTRY of DIR (all of it, as ./...), gzipped,
# with nothing of this run's (names, times, owners).
pack() {
  tar -C "$1" --sort=name --mtime="@$epoch" --owner=0 --group=0 \
    --numeric-owner --format=gnu -cf - "${3:-.}" | gzip -9n >"$2"
}

root=$work/data
install -d -m 0755 "$root/usr/bin" "$root/usr/share/man/man1" \
  "$root/usr/share/doc/pelmora-report"
install -m 0755 "$build/bin/pelmora-report" "$root/usr/bin/"
install -m 0644 "$generated/pelmora-report.1.gz" "$root/usr/share/man/man1/"
install -m 0644 "$generated/copyright" "$root/usr/share/doc/pelmora-report/"
pack "$root" "$work/data.tar.gz"
printf '2.0\n' >"$work/debian-binary"
touch -d "@$epoch" "$work/debian-binary" "$work/data.tar.gz"

for ipk_arch in $ipk_archs; do
  install -d -m 0755 "$work/control"
  {
    sed -n '/^Description:/q;p' "$generated/ipk-control"
    echo "Architecture: $ipk_arch"
    sed -n '/^Description:/,$p' "$generated/ipk-control"
  } >"$work/control/control"
  chmod 0644 "$work/control/control"
  pack "$work/control" "$work/control.tar.gz"
  touch -d "@$epoch" "$work/control.tar.gz"
  ipk=$out/pelmora-report_${version}_${ipk_arch}.ipk
  rm -f "$ipk"
  (cd "$work" && ar -rcD "$ipk" debian-binary control.tar.gz data.tar.gz)
  echo "$ipk"
done

name=pelmora-report-$version-linux-$tar_arch
install -d -m 0755 "$work/tar/$name"
install -m 0755 "$build/bin/pelmora-report" "$work/tar/$name/"
install -m 0644 "$generated/pelmora-report.1" "$generated/copyright" \
  "$work/tar/$name/"
pack "$work/tar" "$out/$name.tar.gz" "$name"
echo "$out/$name.tar.gz"
