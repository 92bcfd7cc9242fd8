#!/usr/bin/env bash
# imtest-server's request rates for "Ping" and "WriteUser": posted by imtest
# (32 teams, each posting in turn, so 32 connections) next to wrk on the same
# server with the same number of connections. Prints; never fails the bench.
# Usage: server_load.sh BIN_DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
connections=32
seconds=5

if ! command -v wrk >/dev/null; then
  echo "server_load: installing wrk (for this benchmark only)"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends wrk >/dev/null ||
    { echo "server_load: wrk is not available; skipped"; exit 0; }
fi

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

"$bin/imtest-server" --listen 127.0.0.1:0 --db bench.db >server.out 2>server.err &
server=$!
address=
for _ in $(seq 200); do
  address=$(sed -n 's/^imtest-server listening on //p' server.out)
  [ -n "$address" ] && break
  sleep 0.05
done
[ -n "$address" ] || { echo "server_load: imtest-server did not start"; cat server.err; exit 0; }

# wrk's requests per second for one Lua request script.
wrk_rate() {
  wrk -t2 -c"$connections" -d"${seconds}s" -s "$here/$1" "http://$address/test_model" |
    sed -n 's/^Requests\/sec: *//p'
}

# A scenario of `connections` teams of one user each running TASKS (a JSON
# list text) against the server, written to NAME.json.
scenario() {
  cat >"$1.json" <<JSON
{"规则": {"文本日志等级": 3, "界面日志等级": 4, "超时时间": 10, "组数量": $connections, "组人数": 1},
 "配置": {"资源库": "store.json", "服务器地址": "$address"},
 "任务": $2}
JSON
}

# imtest's requests per second: `per_team` requests of each team over the
# run's own time ("测试完成，消耗时间").
imtest_rate() {
  local name=$1 per_team=$2
  "$bin/imtest" "$name.json" >/dev/null || { echo "failed"; return; }
  local secs
  secs=$(sed -n 's/.*\["测试完成，消耗时间",\([0-9.e+-]*\),"秒"\].*/\1/p' "$name.log")
  awk -v n=$((per_team * connections)) -v s="$secs" 'BEGIN { printf "%.0f", n / s }'
}

loop() {  # loop COUNT TASK_JSON
  echo "[{\"操作\":\"获取用户\",\"用户索引\":0},{\"操作\":\"循环开始\",\"名称\":\"L\",\"数量\":$1},$2,{\"操作\":\"循环结束\",\"名称\":\"L\"}]"
}

pings=4000
writes=1000
scenario ping "$(loop $pings '{"操作":"应答测试"}')"
scenario write "$(loop $writes '{"操作":"修改用户","用户索引":0}')"
# The users exist before the timed runs, so that both time only their loop.
scenario users '[{"操作":"获取用户","用户索引":0}]'
"$bin/imtest" users.json >/dev/null

report() {  # report NAME IMTEST_RATE WRK_RATE
  awk -v name="$1" -v i="$2" -v w="$3" -v c="$connections" \
    'BEGIN { printf "imtest-server %-9s %d connections: imtest %8.0f/s, wrk %8.0f/s, ratio %.2f\n", name, c, i, w, (w > 0 ? i / w : 0) }'
}
report Ping "$(imtest_rate ping $pings)" "$(wrk_rate ping.lua)"
report WriteUser "$(imtest_rate write $writes)" "$(wrk_rate write_user.lua)"
