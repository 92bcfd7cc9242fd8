#!/usr/bin/env bash
# imtest-server's request rates for "Ping" and "WriteUser": posted by imtest
# (32 teams, each posting in turn, so 32 connections) next to wrk on the same
# server with the same number of connections. Prints; never fails the bench.
# Usage: server_load.sh BIN_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
bench_bin_dir "${1:-}"
connections=32
seconds=5

bench_install wrk || { echo "server_load: wrk is not available; skipped"; exit 0; }

bench_workdir
"$bin/imtest-server" --listen 127.0.0.1:0 --db bench.db >server.out 2>server.err &
bench_server=$!
address=
for _ in $(seq 200); do
  address=$(sed -n 's/^imtest-server listening on //p' server.out)
  [ -n "$address" ] && break
  sleep 0.05
done
[ -n "$address" ] || { echo "server_load: imtest-server did not start"; cat server.err; exit 0; }

# A scenario of `connections` teams of one user each running TASKS (a JSON
# list text) against the server, written to NAME.json.
scenario() {
  bench_scenario "$1" "$address" store.json \
    "\"文本日志等级\": 3, \"界面日志等级\": 4, \"超时时间\": 10, \"组数量\": $connections, \"组人数\": 1" "$2"
}

user='{"操作":"获取用户","用户索引":0}'
scenario ping "[$user,$(bench_loop 4000 '{"操作":"应答测试"}')]"
scenario write "[$user,$(bench_loop 1000 '{"操作":"修改用户","用户索引":0}')]"
# The users exist before the timed runs, so that both time only their loop.
scenario users "[$user]"
"$bin/imtest" users.json >/dev/null

report() {  # report NAME IMTEST_RATE WRK_RATE
  printf 'imtest-server %-9s %d connections: %s\n' "$1" "$connections" "$(bench_compare "$2" "$3")"
}
url=http://$address/test_model
report Ping "$(bench_imtest_rate "$bin/imtest" ping)" "$(bench_wrk_rate $connections $seconds "$here/ping.lua" "$url")"
report WriteUser "$(bench_imtest_rate "$bin/imtest" write)" "$(bench_wrk_rate $connections $seconds "$here/write_user.lua" "$url")"
