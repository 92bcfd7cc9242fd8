#!/usr/bin/env bash
# imtest-server under wrk: "Ping", "ReadUser" and "WriteUser" at 1, 8, 32 and
# 256 connections, requests per second and the 99th percentile of latency.
# With OLD_SERVER (another imtest-server binary, an earlier build say) the
# same runs on it, each line side by side. Prints; never fails the bench.
# Usage: wrk_scaling.sh SERVER [OLD_SERVER] [SECONDS]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
new=$(realpath "${1:-}" 2>/dev/null) || { echo "wrk_scaling: no server '${1:-}'; skipped"; exit 0; }
[ -x "$new" ] || { echo "wrk_scaling: no server '$new'; skipped"; exit 0; }
old=${2:-}
[ -n "$old" ] && { old=$(realpath "$old" 2>/dev/null) && [ -x "$old" ] || old=; }
seconds=${3:-5}

bench_install wrk || { echo "wrk_scaling: wrk is not available; skipped"; exit 0; }
bench_workdir

# start SERVER DIR: runs SERVER on a fresh database in DIR; sets address and
# server (its process id). The users of read_user.lua are written first.
start() {
  mkdir -p "$2"
  "$1" --listen 127.0.0.1:0 --db "$2/bench.db" >"$2/out" 2>"$2/err" &
  server=$!
  bench_server=$server
  address=
  for _ in $(seq 200); do
    address=$(sed -n 's/^imtest-server listening on //p' "$2/out")
    [ -n "$address" ] && break
    sleep 0.05
  done
  [ -n "$address" ] || return 1
  wrk -t1 -c32 -d1s -s "$here/write_user.lua" "http://$address/test_model" >/dev/null
}

# measure LUA CONNECTIONS: "RATE/s p99 P" of wrk against the running server.
measure() {
  wrk -t"$(( $2 < 4 ? $2 : 4 ))" -c"$2" -d"${seconds}s" --latency -s "$here/$1" "http://$address/test_model" |
    awk '/^Requests\/sec:/ { rate = $2 } $1 == "99%" { p99 = $2 }
         END { printf "%9.0f/s p99 %8s", rate, p99 }'
}

declare -A results
for which in new old; do
  binary=${!which}
  [ -n "$binary" ] || continue
  start "$binary" "$which" || { echo "wrk_scaling: $binary did not start"; continue; }
  for op in ping:Ping read_user:ReadUser write_user:WriteUser; do
    for c in 1 8 32 256; do results[$which/${op#*:}/$c]=$(measure "${op%%:*}.lua" "$c"); done
  done
  kill "$server"; wait "$server" 2>/dev/null
  bench_server=
done

for op in Ping ReadUser WriteUser; do
  for c in 1 8 32 256; do
    line=$(printf 'imtest-server %-9s %3d connections: %s' "$op" "$c" "${results[new/$op/$c]:-failed}")
    [ -n "$old" ] && line+=$(printf '   old: %s' "${results[old/$op/$c]:-failed}")
    echo "$line"
  done
done
