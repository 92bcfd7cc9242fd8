#!/usr/bin/env bash
# The event-loop models side by side with wrk in the same rounds, 32
# connections to the fixed-reply nginx: requests per second as a ratio to
# wrk's, CPU time per request, and the peak memory of 10 000 Ping-shaped teams.
# The machine's load is printed with the figures: read ratios, not rates.
# Prints; never fails the bench.
# Usage: loop_spike.sh BIN_DIR [ROUNDS]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
. "$here/nginx.sh"
[ -x "${1:-}/loop_spike" ] || { echo "loop_spike: no loop_spike in '${1:-}'; skipped"; exit 0; }
spike=$(cd "$1" && pwd)/loop_spike
connections=32
seconds=5
rounds=${2:-3}
loops=2  # as many threads as wrk's
models=(stackful stackless client)  # client: imtest's net::LoopClient

bench_workdir
bench_nginx >nginx.why || { echo "loop_spike: $(tail -n 1 nginx.why); skipped"; exit 0; }
echo "load before: $(uptime | sed 's/.*load average/load average/')"

wrk_run() { bench_wrk_cpu $loops $connections $seconds "$here/../server/ping.lua" "http://$address/test_model"; }

declare -A rates cpus
for _ in $(seq "$rounds"); do
  read -r r c < <(wrk_run)
  rates[wrk]+="$r"$'\n'; cpus[wrk]+="$c"$'\n'
  for m in "${models[@]}"; do
    read -r r c < <("$spike" "$m" "$address" $connections $seconds $loops)
    rates[$m]+="${r:-failed}"$'\n'; cpus[$m]+="${c:-failed}"$'\n'
  done
done
echo "load after:  $(uptime | sed 's/.*load average/load average/')"
wrk_rate=$(bench_median "${rates[wrk]}")
printf '%-10s %9s/s  %5s µs CPU a request\n' wrk "$wrk_rate" "$(bench_median "${cpus[wrk]}")"
for m in "${models[@]}"; do
  r=$(bench_median "${rates[$m]}")
  printf '%-10s %9s/s  %5s µs CPU a request  %s x wrk\n' "$m" "$r" "$(bench_median "${cpus[$m]}")" \
    "$(python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$r" "$wrk_rate" 2>/dev/null)"
done

teams=10000
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt $((teams + 100)) ]; then
  echo "10 000 teams: open files are limited to $(ulimit -n); skipped"
  exit 0
fi
for m in "${models[@]}"; do
  read -r peak done < <("$spike" "$m-teams" "$address" $teams 5 $loops)
  echo "10 000 teams, $m: peak resident ${peak:-?} MB, ${done:-?} requests"
done
