#!/usr/bin/env bash
# imtest's request rate and CPU time a request against nginx answering every
# POST with one fixed reply, next to wrk's with the same 32 connections and
# as many threads (imtest --loops 2, wrk -t2): what the driver itself costs
# when the server costs next to nothing. Then the peak memory of 10 000 teams
# and of as many as the open-file limit allows, up to 100 000. Prints; never
# fails the bench.
# Usage: nginx_load.sh BIN_DIR [ROUNDS]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
bench_bin_dir "${1:-}"
connections=32
loops=2
seconds=5  # of each wrk run
rounds=${2:-3}
# Passes of each timed form, for runs of a few seconds here.
sequential_pings=20000
pool_passes=20000

. "$here/nginx.sh"
bench_workdir
bench_nginx >nginx.why || { echo "nginx_load: $(tail -n 1 nginx.why); skipped"; exit 0; }
echo "load before: $(uptime | sed 's/.*load average/load average/')"

rule() {  # rule TEAMS POOL: the rule's fields
  echo "\"文本日志等级\": 4, \"界面日志等级\": 4, \"超时时间\": 10, \"组数量\": $1, \"组人数\": 1, \"工作池\": $2"
}
bench_scenario sequential "$address" "" "$(rule $connections 0)" "[$(bench_loop $sequential_pings '{"操作":"应答测试"}')]"
bench_scenario pool "$address" "" "$(rule 2 $connections)" "[$(bench_loop $pool_passes '{"操作":"应答测试","并发":16}')]"

# Each form's runs in turn with wrk's, so that both clients see the machine alike.
declare -A rates cpus
for _ in $(seq "$rounds"); do
  for form in sequential pool; do
    read -r r c < <(bench_wrk_cpu $loops $connections $seconds "$here/../server/ping.lua" "http://$address/test_model")
    rates[wrk_$form]+="$r"$'\n'; cpus[wrk_$form]+="$c"$'\n'
    read -r r c < <(bench_imtest_cpu "$bin/imtest" $form --loops $loops)
    rates[$form]+="$r"$'\n'; cpus[$form]+="$c"$'\n'
  done
done
echo "load after:  $(uptime | sed 's/.*load average/load average/')"

report() {  # report FORM LABEL
  local r w c wc
  r=$(bench_median "${rates[$1]}"); w=$(bench_median "${rates[wrk_$1]}")
  c=$(bench_median "${cpus[$1]}"); wc=$(bench_median "${cpus[wrk_$1]}")
  printf 'fixed reply, %-32s %s (goal >= 0.8)\n' "$2:" "$(bench_compare "$r" "$w")"
  printf '  CPU a request: imtest %s µs, wrk %s µs, ratio %s (goal <= 1.5)\n' "$c" "$wc" \
    "$(python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$c" "$wc" 2>/dev/null || echo -)"
}
report sequential "sequential ($connections teams)"
report pool "pool (2 teams x 16, 工作池 $connections)"

# Memory: teams of Ping, each its own coroutine and connection, on the
# default loops (one per core).
ulimit -n 1048576 2>/dev/null || ulimit -n "$(ulimit -Hn)"
files=$(ulimit -n)
peak() {  # peak TEAMS: the run's exit status, peak resident MB and seconds
  bench_scenario memory "$address" "" "$(rule "$1" 0)" "[$(bench_loop 5 '{"操作":"应答测试"}')]"
  python3 -c 'import resource, subprocess, sys, time
start = time.monotonic()
run = subprocess.run([sys.argv[1], "--quiet", "memory.json"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
secs = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(run.returncode, "%.0f" % peak, "%.1f" % secs)' "$bin/imtest"
}
for teams in 10000 100000; do
  goal=$([ $teams = 10000 ] && echo "< 128 MB" || echo "< 1024 MB")
  # nginx holds the other end of each connection: it has its own limit.
  most=$([ "$files" = unlimited ] && echo $teams || echo $((files - 1000)))
  run=$((teams < most ? teams : most))
  read -r status mb secs < <(peak $run)
  if [ "${status:-}" != 0 ]; then
    echo "$run teams: imtest exited with ${status:-?} after ${secs:-?} s; its log ends:"; tail -n 3 memory.log 2>/dev/null
    continue
  fi
  if [ "$run" = "$teams" ]; then
    echo "$teams teams: peak resident $mb MB, $secs s (goal $goal)"
  else
    echo "$teams teams: open files allow $run: peak resident $mb MB, $secs s; scaled to $teams: $((mb * teams / run)) MB (goal $goal)"
  fi
done
