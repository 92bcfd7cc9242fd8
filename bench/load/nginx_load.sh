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

bench_install nginx-light wrk || { echo "nginx_load: nginx or wrk is not available; skipped"; exit 0; }
nginx=$(PATH=$PATH:/usr/sbin command -v nginx) || { echo "nginx_load: no nginx; skipped"; exit 0; }

bench_workdir
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
address=127.0.0.1:$port
# keepalive_requests: connections stay open for the whole run, as with
# imtest-server, so neither client pays for reconnecting.
cat >nginx.conf <<CONF
worker_processes 1;
daemon off;
pid $bench_work/nginx.pid;
error_log $bench_work/error.log;
worker_rlimit_nofile 40000;
events { worker_connections 20000; }
http {
  access_log off;
  keepalive_requests 100000000;
  client_body_temp_path $bench_work/client_body;
  proxy_temp_path $bench_work/proxy;
  fastcgi_temp_path $bench_work/fastcgi;
  uwsgi_temp_path $bench_work/uwsgi;
  scgi_temp_path $bench_work/scgi;
  server {
    listen $address;
    location / {
      default_type application/json;
      return 200 '{"code":200,"data":0}';
    }
  }
}
CONF
"$nginx" -p "$bench_work" -c "$bench_work/nginx.conf" -e "$bench_work/error.log" >nginx.out 2>&1 &
bench_server=$!
for _ in $(seq 200); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null ||
  { echo "nginx_load: nginx did not start"; cat nginx.out error.log 2>/dev/null; exit 0; }

rule() {  # rule TEAMS POOL: the rule's fields
  echo "\"文本日志等级\": 4, \"界面日志等级\": 4, \"超时时间\": 10, \"组数量\": $1, \"组人数\": 1, \"工作池\": $2"
}
bench_scenario sequential "$address" "" "$(rule $connections 0)" "[$(bench_loop $sequential_pings '{"操作":"应答测试"}')]"
bench_scenario pool "$address" "" "$(rule 2 $connections)" "[$(bench_loop $pool_passes '{"操作":"应答测试","并发":16}')]"

median() {  # median RUNS: the middle of RUNS (one a line), or the first that is no rate
  local runs v
  mapfile -t runs <<<"${1%$'\n'}"
  for v in "${runs[@]}"; do
    case $v in [0-9]*) ;; *) echo "${v:-failed}"; return ;; esac
  done
  printf '%s\n' "${runs[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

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
    "$(bench_compare "$(median "${imtest_runs[$1]-}")" "$(median "${wrk_runs[$1]-}")")"
}
report sequential "sequential ($connections teams)"
report pool "pool (2 teams x 16, $connections workers)"
[ -n "$curl_runs" ] && printf 'fixed reply, %-33s %s\n' "libcurl alone ($connections threads):" \
  "$(bench_compare "$(median "$curl_runs")" "$(median "${wrk_runs[sequential]-}")" libcurl)"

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
