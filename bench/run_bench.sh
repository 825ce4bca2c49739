#!/usr/bin/env bash
# Times pelmora-report on a generated log and page beside `wc -l` on the same
# log, in the same run: the median of RUNS runs each, the ratio to `wc -l`,
# and the peak resident memory.
#   bench/run_bench.sh BIN_DIR [LOG_MEGABYTES] [RUNS]
set -euo pipefail
bin=$1
megabytes=${2:-1024}
runs=${3:-5}
data=${BENCH_DATA:-$bin/../bench-data}
mkdir -p "$data"
log=$data/log-$megabytes.txt
page=$data/page.htm
empty=$data/empty.txt
[ -f "$log" ] || "$bin/generate_inputs" log "$log" "$megabytes" 1
[ -f "$page" ] || "$bin/generate_inputs" page "$page" 2200 1
: >"$empty"

# Prints "<median seconds> <peak KB>" of running "$@" $runs times.
measure() {
  local times=() peak=0 out
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    /usr/bin/time -o "$data/time.out" -f '%M' "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    out="$(echo "scale=3; ($end - $start) / 1000000000" | bc) $(tail -n 1 "$data/time.out")"
    times+=("${out% *}")
    [ "${out#* }" -gt "$peak" ] && peak=${out#* }
  done
  printf '%s\n' "${times[@]}" | sort -g | awk -v peak="$peak" \
    '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)], peak }'
}

cat "$log" "$page" >/dev/null  # both in the page cache
read -r wc_s wc_kb < <(measure wc -l "$log")
read -r run_s run_kb < <(measure "$bin/pelmora-report" "$log" "$page")
read -r page_s page_kb < <(measure "$bin/pelmora-report" "$empty" "$page")
read -r srvid2_s srvid2_kb < <(measure "$bin/pelmora-report" --srvid2 "$log" "$page")
read -r json_s json_kb < <(measure "$bin/pelmora-report" --json "$log" "$page")
read -r pipe_s pipe_kb < <(measure sh -c 'cat "$1" | "$2" - "$3"' sh "$log" \
  "$bin/pelmora-report" "$page")
echo "log: $(du -m "$log" | cut -f1) MB, $(wc -l <"$log") lines;" \
  "page: $(du -k "$page" | cut -f1) KB; median of $runs runs"
printf '%-36s %8s s %8d MB\n' "wc -l LOG" "$wc_s" $((wc_kb / 1024))
printf '%-36s %8s s %8d MB  (%.1f x wc -l)\n' "pelmora-report LOG PAGE" \
  "$run_s" $((run_kb / 1024)) "$(echo "$run_s / $wc_s" | bc -l)"
printf '%-36s %8s s %8d MB\n' "pelmora-report EMPTY PAGE (page only)" \
  "$page_s" $((page_kb / 1024))
# The other outputs and the piped log, each beside the plain report.
for row in "--srvid2 LOG PAGE|$srvid2_s|$srvid2_kb" \
  "--json LOG PAGE|$json_s|$json_kb" "LOG piped, - PAGE|$pipe_s|$pipe_kb"; do
  IFS='|' read -r name s kb <<<"$row"
  printf '%-36s %8s s %8d MB  (%.2f x the plain report)\n' \
    "pelmora-report $name" "$s" $((kb / 1024)) "$(echo "$s / $run_s" | bc -l)"
done
