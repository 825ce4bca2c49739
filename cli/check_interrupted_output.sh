#!/usr/bin/env bash
# Checks that -o FILE is replaced whole or not at all when the run is cut
# short: by any signal that ends a program by default while the new file is
# being written (the program ends by the signal, FILE keeps its old text, no
# temporary file is left; a signal the program was started ignoring, as
# nohup starts it, changes nothing), by the limit of a file's size (SIGXFSZ),
# and by running out of memory at any point (with each of a
# range of address-space limits the run succeeds, or fails with
# "pelmora-report: out of memory" and exit 1, FILE as it was).
#   cli/check_interrupted_output.sh PELMORA_REPORT WORK_DIR [no-memory-limit]
# The third argument leaves out the memory part, for builds whose
# sanitizers need more address space than any limit leaves.
set -uo pipefail
program=$1 dir=$2 memory=${3:-}
ulimit -c 0 # SIGQUIT and SIGXFSZ would leave a core
rm -rf "$dir" && mkdir -p "$dir" || exit 1
status=0
fail() { echo "FAIL: $*"; status=1; }

# 200 readers x 1,000 SIDs: a table of some 200,000 rows, whose writing
# takes long enough to be caught at.
log=$dir/pairs.log
awk 'BEGIN {
  for (sid = 0; sid < 1000; ++sid)
    for (reader = 0; reader < 200; ++reader)
      printf "2024/03/02 20:15:07 4A3B2C1D c (ecm) u (1843@000000/0000/%04X/93:6D): found (%d ms) by reader_%03d\n", sid, sid % 900, reader
}' >"$log"
out=$dir/out.txt
"$program" --stats -o "$out" "$log" 2>/dev/null || fail "the full run"
cp "$out" "$dir/expected"

# temporaries: the names of temporary files left in the directory.
temporaries() { find "$dir" -name '.out.txt.*' -printf '%f '; }

# signal_while_writing SIGNAL HOW: runs the program as "env HOW" sets its
# signals, and sends it SIGNAL once the temporary file is there; prints the
# exit status.
signal_while_writing() {
  echo old >"$out"
  env "$2" "$program" --stats -o "$out" "$log" 2>/dev/null &
  local pid=$!
  until [ -n "$(temporaries)" ] || ! kill -0 "$pid" 2>/dev/null; do :; done
  kill -s "$1" "$pid" 2>/dev/null
  wait "$pid"
  echo $?
}
for signal in INT TERM HUP QUIT USR1 USR2 ALRM VTALRM PROF PIPE; do
  # A shell starts a background job with SIGINT ignored. On a loaded
  # machine the signal may come only after the writing (FILE whole, or the
  # program just ending after it): then again.
  for try in 1 2 3 4 5; do
    exit_status=$(signal_while_writing $signal --default-signal=$signal)
    [ "$exit_status" -ne 0 ] && ! cmp -s "$out" "$dir/expected" && break
  done
  if [ "$exit_status" -eq 0 ]; then
    fail "SIG$signal came after the writing: the check could not catch it"
  elif [ "$exit_status" -ne $((128 + $(kill -l $signal))) ]; then
    fail "SIG$signal: exit $exit_status"
  fi
  [ "$(cat "$out")" = old ] || fail "SIG$signal: FILE changed"
  [ -z "$(temporaries)" ] || fail "SIG$signal left $(temporaries)"
done
# A file size limit: the writing that passes it ends the program.
echo old >"$out"
{ (ulimit -f 100 && exec "$program" --stats -o "$out" "$log"); } 2>/dev/null
exit_status=$?
[ "$exit_status" -eq $((128 + $(kill -l XFSZ))) ] ||
  fail "the file size limit: exit $exit_status"
[ "$(cat "$out")" = old ] || fail "the file size limit: FILE changed"
[ -z "$(temporaries)" ] || fail "the file size limit left $(temporaries)"
exit_status=$(signal_while_writing HUP --ignore-signal=HUP)
[ "$exit_status" -eq 0 ] || fail "an ignored SIGHUP: exit $exit_status"
cmp -s "$out" "$dir/expected" || fail "an ignored SIGHUP: FILE is not whole"

[ "$memory" = no-memory-limit ] && exit $status
out_of_memory=0
for megabytes in 4 6 8 12 16 24 32 48 64 96 128 192 256; do
  echo old >"$out"
  prlimit --as=$((megabytes << 20)) -- "$program" --stats --json -o "$out" \
    "$log" >"$dir/stdout" 2>"$dir/stderr"
  exit_status=$?
  error=$(cat "$dir/stderr")
  if [ "$exit_status" -eq 0 ]; then
    "$program" --stats --json "$log" 2>/dev/null | cmp -s - "$out" ||
      fail "$megabytes MB: FILE is not the whole output"
  elif [ "$exit_status" -eq 127 ] &&
    [[ $error == *"error while loading shared libraries"* ]]; then
    : # too little to start the program at all
  elif [ "$exit_status" -eq 1 ] &&
    [ "$error" = "pelmora-report: out of memory" ]; then
    out_of_memory=$((out_of_memory + 1))
    [ "$(cat "$out")" = old ] || fail "$megabytes MB: FILE changed"
  else
    fail "$megabytes MB: exit $exit_status: $error"
  fi
  [ -z "$(temporaries)" ] || fail "$megabytes MB left $(temporaries)"
done
[ "$out_of_memory" -gt 0 ] || fail "no limit ran out of memory"
exit $status
