#!/usr/bin/env bash
# imtest's request rate against nginx answering every POST with one fixed
# reply, next to wrk's with the same 32 connections: what the driver itself
# costs when the server costs next to nothing. Then the peak memory of
# 10 000 teams. Prints; never fails the bench.
# Usage: nginx_load.sh BIN_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
bench_bin_dir "${1:-}"
connections=32
seconds=5  # of each wrk run
rounds=3
# Passes of each timed form, for runs of about 3–5 s here.
sequential_pings=7000
pool_passes=6000

. "$here/nginx.sh"
bench_workdir
bench_nginx >nginx.why || { echo "nginx_load: $(tail -n 1 nginx.why); skipped"; exit 0; }

rule() {  # rule TEAMS POOL: the rule's fields
  echo "\"文本日志等级\": 4, \"界面日志等级\": 4, \"超时时间\": 10, \"组数量\": $1, \"组人数\": 1, \"工作池\": $2"
}
bench_scenario sequential "$address" "" "$(rule $connections 0)" "[$(bench_loop $sequential_pings '{"操作":"应答测试"}')]"
bench_scenario pool "$address" "" "$(rule 2 $connections)" "[$(bench_loop $pool_passes '{"操作":"应答测试","并发":16}')]"

# One line of rates a run, each form's runs in turn so that both clients
# see the machine alike.
declare -A imtest_runs wrk_runs
curl_runs=
for _ in $(seq $rounds); do
  for form in sequential pool; do
    wrk_runs[$form]+="$(bench_wrk_rate $connections $seconds "$here/../server/ping.lua" "http://$address/test_model")"$'\n'
    imtest_runs[$form]+="$(bench_imtest_rate "$bin/imtest" $form)"$'\n'
  done
  # libcurl alone, one thread a connection: the ceiling of imtest's transport.
  [ -x "$bin/curl_ceiling" ] && curl_runs+="$("$bin/curl_ceiling" "http://$address/test_model" $connections $seconds)"$'\n'
done

report() {  # report FORM LABEL
  printf 'fixed reply, %-33s %s (goal >= 0.5)\n' "$2:" \
    "$(bench_compare "$(bench_median "${imtest_runs[$1]-}")" "$(bench_median "${wrk_runs[$1]-}")")"
}
report sequential "sequential ($connections teams)"
report pool "pool (2 teams x 16, $connections workers)"
[ -n "$curl_runs" ] && printf 'fixed reply, %-33s %s\n' "libcurl alone ($connections threads):" \
  "$(bench_compare "$(bench_median "$curl_runs")" "$(bench_median "${wrk_runs[sequential]-}")" libcurl)"

# Memory: 10 000 teams, each its own run thread and connection.
teams=10000
bench_scenario memory "$address" "" "$(rule $teams 0)" "[$(bench_loop 5 '{"操作":"应答测试"}')]"
# A socket a team, and some more; without the right to raise the hard limit
# the hard limit has to do.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
files=$(ulimit -n)
if [ "$files" != unlimited ] && [ "$files" -lt $((teams + 1000)) ]; then
  echo "10 000 teams: open files are limited to $files; skipped"
  exit 0
fi
[ "$files" = unlimited ] || [ "$files" -ge 65536 ] || echo "(open files limited to $files, not 65536)"
read -r status peak secs < <(python3 -c 'import resource, subprocess, sys, time
start = time.monotonic()
run = subprocess.run([sys.argv[1], "--quiet", "memory.json"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
secs = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(run.returncode, "%.0f" % peak, "%.1f" % secs)' "$bin/imtest")
if [ "${status:-}" = 0 ]; then
  echo "10 000 teams: peak resident $peak MB, $secs s (goal < 256 MB)"
else
  echo "10 000 teams: imtest exited with ${status:-?} after ${secs:-?} s (peak resident ${peak:-?} MB); its log ends:"
  tail -n 5 memory.log 2>/dev/null
fi
