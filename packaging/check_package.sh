#!/usr/bin/env bash
# Builds the Debian packages, unpacks them, and checks them as a user's apt
# and Debian's own tools would: their files and dependencies (pelmora-report
# never on Qt, so that a headless server gets none), the unpacked
# pelmora-report against the built one, and desktop-file-validate,
# appstreamcli, man and lintian without an error or a warning. Without the
# window, as in a cross build, only pelmora-report is built and checked.
#   packaging/check_package.sh BUILD_DIR PELMORA_REPORT SAMPLES VERSION
#                              [EMULATOR]
# EMULATOR runs the programs when they are built for another machine.
set -euo pipefail
build=$1 built_report=$2 samples=$3 version=$4
read -r -a emulator <<<"${5:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" ||
  { cat "$work/cpack.log"; exit 1; }

fail() { echo "FAIL: $*"; status=1; }
status=0

# package_path NAME: the path of the package NAME, which must exist.
package_path() {
  local name=$1 deb
  deb=$(echo "$work/${name}_${version}"_*.deb)
  [ -f "$deb" ] || { echo "FAIL: no package $name" >&2; exit 1; }
  echo "$deb"
}
has_files() {
  local root=$1 file
  shift
  for file in "$@"; do
    [ -f "$root/$file" ] || fail "the package lacks /$file"
  done
}
depends_on() {  # PATTERN: Depends names a package matching it
  [[ ", $depends," =~ ,\ $1[\ ,] ]]
}

report_deb=$(package_path pelmora-report)
echo "package: $(basename "$report_deb"), $(stat -c %s "$report_deb") bytes"
dpkg-deb -x "$report_deb" "$work/report"
has_files "$work/report" usr/bin/pelmora-report \
  usr/share/man/man1/pelmora-report.1.gz \
  usr/share/doc/pelmora-report/copyright \
  usr/share/doc/pelmora-report/changelog.gz
depends=$(dpkg-deb -f "$report_deb" Depends)
echo "Depends: $depends"
for library in 'libgumbo[0-9]+' 'libpcre2-8-0' 'libstdc\+\+6'; do
  depends_on "$library" || fail "pelmora-report does not depend on $library"
done
if [[ "$depends" == *libqt* ]]; then fail "pelmora-report depends on Qt"; fi

packaged_report=$work/report/usr/bin/pelmora-report
for switches in "" "--group-by-reader" "--srvid2"; do
  # shellcheck disable=SC2086
  "${emulator[@]}" "$built_report" $switches "$samples/1.txt" \
    "$samples/2.htm" >"$work/expected" 2>&1
  # shellcheck disable=SC2086
  "${emulator[@]}" "$packaged_report" $switches "$samples/1.txt" \
    "$samples/2.htm" >"$work/actual" 2>&1
  cmp -s "$work/expected" "$work/actual" ||
    fail "the packaged pelmora-report $switches differs from the built one"
done
[ "$("${emulator[@]}" "$packaged_report" --version)" = \
  "pelmora-report $version" ] || fail "--version"
debs=("$report_deb")
pages=("$work/report/usr/share/man/man1/pelmora-report.1.gz")

if [ -x "$build/bin/pelmora" ]; then
  window_deb=$(package_path pelmora)
  echo "package: $(basename "$window_deb"), $(stat -c %s "$window_deb") bytes"
  dpkg-deb -x "$window_deb" "$work/window"
  has_files "$work/window" usr/bin/pelmora \
    usr/share/applications/org.pelmora.Pelmora.desktop \
    usr/share/icons/hicolor/scalable/apps/org.pelmora.Pelmora.svg \
    usr/share/metainfo/org.pelmora.Pelmora.metainfo.xml \
    usr/share/man/man1/pelmora.1.gz usr/share/doc/pelmora/copyright \
    usr/share/doc/pelmora/changelog.gz
  [ ! -e "$work/window/usr/bin/pelmora-report" ] ||
    fail "pelmora holds pelmora-report too"
  depends=$(dpkg-deb -f "$window_deb" Depends)
  echo "Depends: $depends"
  for library in "pelmora-report \(= $version\)" 'libqt6widgets6(t64)?' \
    'libgumbo[0-9]+' 'libpcre2-8-0'; do
    depends_on "$library" || fail "pelmora does not depend on $library"
  done
  desktop-file-validate \
    "$work/window/usr/share/applications/org.pelmora.Pelmora.desktop" ||
    fail "desktop-file-validate"
  appstreamcli validate --no-net \
    "$work/window/usr/share/metainfo/org.pelmora.Pelmora.metainfo.xml" ||
    fail "appstreamcli validate"
  debs+=("$window_deb")
  pages+=("$work/window/usr/share/man/man1/pelmora.1.gz")
fi

for page in "${pages[@]}"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $(basename "$page"): $warnings"
  # A quote mark roff took as text beside a typographic one.
  stray=$(MANWIDTH=80 man -l "$page" 2>/dev/null | grep -E '“"|"”|" ?”|“ ?"' || true)
  [ -z "$stray" ] || fail "man $(basename "$page") shows stray quotes: $stray"
done
for deb in "${debs[@]}"; do
  lintian --no-tag-display-limit "$deb" 2>/dev/null | tee "$work/lintian" ||
    true
  if grep -q '^[EW]:' "$work/lintian"; then
    fail "lintian reports errors or warnings on $(basename "$deb")"
  fi
done
exit $status
