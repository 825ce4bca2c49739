#!/usr/bin/env bash
# Builds the Debian package, unpacks it, and checks it as a user's apt and
# Debian's own tools would: its files and dependencies, the unpacked
# pelmora-report against the built one, and desktop-file-validate,
# appstreamcli, man and lintian without an error.
#   packaging/check_package.sh BUILD_DIR PELMORA_REPORT SAMPLES VERSION
set -euo pipefail
build=$1 built_report=$2 samples=$3 version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" ||
  { cat "$work/cpack.log"; exit 1; }
deb=$work/pelmora_${version}_$(dpkg --print-architecture).deb
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -x "$deb" "$work/root"

fail() { echo "FAIL: $*"; status=1; }
status=0

for file in usr/bin/pelmora usr/bin/pelmora-report \
  usr/share/applications/org.pelmora.Pelmora.desktop \
  usr/share/icons/hicolor/scalable/apps/org.pelmora.Pelmora.svg \
  usr/share/metainfo/org.pelmora.Pelmora.metainfo.xml \
  usr/share/man/man1/pelmora.1.gz usr/share/man/man1/pelmora-report.1.gz \
  usr/share/doc/pelmora/copyright usr/share/doc/pelmora/changelog.gz; do
  [ -f "$work/root/$file" ] || fail "the package lacks /$file"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libgumbo1 libpcre2-8-0; do
  [[ "$depends" == *"$library "* ]] || fail "Depends does not name $library"
done

for switches in "" "--group-by-reader" "--srvid2"; do
  # shellcheck disable=SC2086
  "$built_report" $switches "$samples/1.txt" "$samples/2.htm" \
    >"$work/expected" 2>&1
  # shellcheck disable=SC2086
  "$work/root/usr/bin/pelmora-report" $switches "$samples/1.txt" \
    "$samples/2.htm" >"$work/actual" 2>&1
  cmp -s "$work/expected" "$work/actual" ||
    fail "the packaged pelmora-report $switches differs from the built one"
done
[ "$("$work/root/usr/bin/pelmora-report" --version)" = \
  "pelmora-report $version" ] || fail "--version"

desktop-file-validate \
  "$work/root/usr/share/applications/org.pelmora.Pelmora.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net \
  "$work/root/usr/share/metainfo/org.pelmora.Pelmora.metainfo.xml" ||
  fail "appstreamcli validate"
for page in pelmora pelmora-report; do
  warnings=$(MANWIDTH=80 man --warnings -l \
    "$work/root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done
lintian --no-tag-display-limit "$deb" 2>/dev/null | tee "$work/lintian" || true
if grep -q '^E:' "$work/lintian"; then fail "lintian reports errors"; fi
exit $status
