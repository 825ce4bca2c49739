#!/usr/bin/env bash
# Times pelmora-report on two generated logs (the tidy shape and the mixed
# shapes of logs in the field) and a page, beside `wc -l` on the same log in
# the same run: the median of RUNS runs each, the ratio to `wc -l`, and the
# peak resident memory. Each round runs every command once, in turn, so that
# whatever else the machine does weighs on all of them alike. Last, the
# report and --stats on 1, 2, 4 and 8 threads.
#   bench/run_bench.sh BIN_DIR [LOG_MEGABYTES] [RUNS]
set -euo pipefail
bin=$1
megabytes=${2:-1024}
runs=${3:-5}
data=${BENCH_DATA:-$bin/../bench-data}
mkdir -p "$data"
page=$data/page.htm
empty=$data/empty.txt
[ -f "$page" ] || "$bin/generate_inputs" page "$page" 2200 1
: >"$empty"

# Appends "<seconds> <peak KB>" of one run of "$@" to the file "$1".
time_once() {
  local out=$1 start end
  shift
  start=$(date +%s%N)
  /usr/bin/time -o "$data/time.out" -f '%M' "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(echo "scale=3; ($end - $start) / 1000000000" | bc)" \
    "$(tail -n 1 "$data/time.out")" >>"$out"
}

# Prints "<median seconds> <peak KB>" of the runs in the file "$1".
median() {
  sort -g "$1" | awk '{ t[NR] = $1; if ($2 > peak) peak = $2 }
    END { print t[int((NR + 1) / 2)], peak }'
}

# row NAME SECONDS KB [BASE_SECONDS BASE_NAME]
row() {
  printf '%-40s %6.3f s %5d MB' "$1" "$2" $(($3 / 1024))
  [ $# -gt 3 ] && printf '  (%.2f x %s)' "$(echo "$2 / $4" | bc -l)" "$5"
  printf '\n'
}

rm -f "$data"/*.runs
for _ in $(seq "$runs"); do
  time_once "$data/page.runs" "$bin/pelmora-report" "$empty" "$page"
done
read -r page_s page_kb < <(median "$data/page.runs")
echo "page: $(du -kL "$page" | cut -f1) KB; median of $runs runs"
row "pelmora-report EMPTY PAGE (page only)" "$page_s" "$page_kb"

for kind in log mixed-log; do
  log=$data/$kind-$megabytes.txt
  [ -f "$log" ] || "$bin/generate_inputs" "$kind" "$log" "$megabytes" 1
  cat "$log" "$page" >/dev/null  # both in the page cache
  for _ in $(seq "$runs"); do
    time_once "$data/wc.runs" wc -l "$log"
    time_once "$data/run.runs" "$bin/pelmora-report" "$log" "$page"
    time_once "$data/srvid2.runs" "$bin/pelmora-report" --srvid2 "$log" \
      "$page"
    time_once "$data/json.runs" "$bin/pelmora-report" --json "$log" "$page"
    time_once "$data/stats.runs" "$bin/pelmora-report" --stats "$log" "$page"
    time_once "$data/services.runs" "$bin/pelmora-report" --services "$log" \
      "$page"
    time_once "$data/timeline.runs" "$bin/pelmora-report" --timeline "$log" \
      "$page"
    time_once "$data/pipe.runs" sh -c 'cat "$1" | "$2" - "$3"' sh "$log" \
      "$bin/pelmora-report" "$page"
  done
  read -r wc_s wc_kb < <(median "$data/wc.runs")
  read -r run_s run_kb < <(median "$data/run.runs")
  read -r srvid2_s srvid2_kb < <(median "$data/srvid2.runs")
  read -r json_s json_kb < <(median "$data/json.runs")
  read -r pipe_s pipe_kb < <(median "$data/pipe.runs")
  read -r stats_s stats_kb < <(median "$data/stats.runs")
  read -r services_s services_kb < <(median "$data/services.runs")
  read -r timeline_s timeline_kb < <(median "$data/timeline.runs")
  rm -f "$data"/*.runs
  echo
  echo "$kind: $(du -mL "$log" | cut -f1) MB, $(wc -l <"$log") lines"
  row "wc -l LOG" "$wc_s" "$wc_kb"
  row "pelmora-report LOG PAGE" "$run_s" "$run_kb" "$wc_s" "wc -l"
  row "pelmora-report --srvid2 LOG PAGE" "$srvid2_s" "$srvid2_kb" "$run_s" \
    "the report"
  row "pelmora-report --json LOG PAGE" "$json_s" "$json_kb" "$run_s" \
    "the report"
  row "cat LOG | pelmora-report - PAGE" "$pipe_s" "$pipe_kb" "$run_s" \
    "the report"
  row "pelmora-report --stats LOG PAGE" "$stats_s" "$stats_kb" "$run_s" \
    "the report"
  row "pelmora-report --services LOG PAGE" "$services_s" "$services_kb" \
    "$run_s" "the report"
  row "pelmora-report --timeline LOG PAGE" "$timeline_s" "$timeline_kb" \
    "$stats_s" "--stats"
done

# The report and --stats on 1, 2, 4 and 8 threads, on the tidy log.
log=$data/log-$megabytes.txt
echo
echo "threads (this machine may use $(nproc) cores): the tidy log and the page"
for _ in $(seq "$runs"); do
  time_once "$data/wc.runs" wc -l "$log"
  for threads in 1 2 4 8; do
    time_once "$data/report-$threads.runs" "$bin/pelmora-report" \
      --threads "$threads" "$log" "$page"
    time_once "$data/stats-$threads.runs" "$bin/pelmora-report" \
      --threads "$threads" --stats "$log" "$page"
  done
done
read -r wc_s wc_kb < <(median "$data/wc.runs")
row "wc -l LOG" "$wc_s" "$wc_kb"
for threads in 1 2 4 8; do
  read -r report_s report_kb < <(median "$data/report-$threads.runs")
  read -r stats_s stats_kb < <(median "$data/stats-$threads.runs")
  row "pelmora-report --threads $threads LOG PAGE" "$report_s" "$report_kb" \
    "$wc_s" "wc -l"
  row "pelmora-report --threads $threads --stats" "$stats_s" "$stats_kb" \
    "$report_s" "the report"
done
rm -f "$data"/*.runs
