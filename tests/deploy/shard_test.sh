#!/usr/bin/env bash
# scripts/shard end to end: a scenario of 2 teams run as 2 shards against
# imtest-server must merge into the counts of one imtest over the same 4
# teams, with 2 processes, the team ranges 0-1 and 2-3 and a store per shard;
# a scenario without "组数量" is refused. Reads the summaries with jq when it
# is there, with grep otherwise.
#
# shard_test.sh SHARD_SCRIPT IMTEST IMTEST_SERVER
set -euo pipefail
shard=$(realpath "$1")
imtest=$(realpath "$2")
server_bin=$(realpath "$3")
export IMTEST_NTP_SERVERS=

tmp=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$tmp"/shard.out "$tmp"/out/*/console.err "$tmp"/single/console.err; do
    [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

"$server_bin" --listen 127.0.0.1:0 --db :memory: >"$tmp/server.out" 2>"$tmp/server.err" &
server=$!
address=
for _ in $(seq 200); do
  address=$(sed -n 's/^imtest-server listening on //p' "$tmp/server.out")
  [ -n "$address" ] && break
  kill -0 "$server" 2>/dev/null || fail "imtest-server did not start: $(cat "$tmp/server.err")"
  sleep 0.05
done
[ -n "$address" ] || fail "imtest-server did not report its address"

# scenario FILE TEAMS STORE: 2 users per team, both fetched, then 20 pings.
scenario() {
  mkdir -p "$(dirname "$1")"
  cat >"$1" <<EOF
{
  "规则": {
    "文本日志等级": 2, "界面日志等级": 3, "日志目录": "log",
    "超时时间": 10, "组数量": $2, "组人数": 2, "起始组": 0,
    "工作池": 2, "并发": false, "失败时继续": false
  },
  "配置": {"资源库": "$3", "服务器地址": "$address"},
  "任务": [
    {"操作": "获取用户", "用户索引": 0},
    {"操作": "获取用户", "用户索引": 1},
    {"操作": "循环开始", "名称": "L", "数量": 20},
    {"操作": "应答测试"},
    {"操作": "循环结束", "名称": "L"}
  ]
}
EOF
}

# The scenario names its store by absolute path: only --store keeps the
# shards from sharing it.
scenario "$tmp/sharded/load.json" 2 "$tmp/sharded/store.json"
status=0
IMTEST_RUN_ID=shard-test-1 IMTEST_BIN=$imtest "$shard" 2 "$tmp/sharded/load.json" "$tmp/out" >"$tmp/shard.out" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] || fail "scripts/shard exited with $status"

scenario "$tmp/single/load.json" 4 store.json
status=0
(cd "$tmp/single" && "$imtest" load.json >console.out 2>console.err) || status=$?
[ "$status" -eq 0 ] || fail "imtest over 4 teams exited with $status"

merged=$tmp/out/load.summary.json
single=$tmp/single/log/load.summary.json
for f in "$merged" "$tmp/out/load.report.html" "$single" "$tmp/out/0/log/load.summary.json" \
  "$tmp/out/1/log/load.summary.json" "$tmp/out/0/store.json" "$tmp/out/1/store.json"; do
  [ -s "$f" ] || fail "missing $f"
done
[ ! -e "$tmp/sharded/store.json" ] || fail "a shard used the scenario's own store"

# get FILE JQ_FILTER GREP_PATTERN: one value of a summary (the codec writes
# compact JSON with every field in a fixed order, which the grep relies on).
get() {
  if command -v jq >/dev/null; then
    jq -c "$2" "$1"
  else
    grep -o "$3" "$1" | head -n 1 | sed 's/^"[a-z]*"://'
  fi
}
total() { get "$1" '.total.count' '"total":{"name":"total","count":[0-9]*' | sed 's/.*"count"://'; }

single_total=$(total "$single")
merged_total=$(total "$merged")
# 4 teams × 20 pings at least, besides the users' requests.
[ "$single_total" -ge 80 ] || fail "the single run counted $single_total requests"
[ "$merged_total" = "$single_total" ] || fail "merged total $merged_total, single run $single_total"
processes=$(get "$merged" '.processes' '"processes":[0-9]*')
[ "$processes" = 2 ] || fail "merged processes $processes"
teams=$(get "$merged" '.teams' '"teams":\[[^]]*]')
[ "$teams" = '[{"first":0,"count":2},{"first":2,"count":2}]' ] || fail "merged teams $teams"
run_status=$(get "$merged" '.status' '"status":"[a-z]*"')
[ "$run_status" = '"completed"' ] || fail "merged status $run_status"
# Every shard ran with the one run id, which the merged summary keeps.
for f in "$merged" "$tmp/out/0/log/load.summary.json" "$tmp/out/1/log/load.summary.json"; do
  run_id=$(get "$f" '.run_id' '"run_id":"[^"]*"')
  [ "$run_id" = '"shard-test-1"' ] || fail "run id $run_id in $f"
done

# A rule without "组数量" cannot be split: refused before anything runs.
printf '{"规则": {"组人数": 2}, "任务": []}' >"$tmp/noteams.json"
status=0
IMTEST_BIN=$imtest "$shard" 2 "$tmp/noteams.json" "$tmp/noteams" >"$tmp/noteams.out" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a scenario without 组数量: scripts/shard exited with $status"
grep -q '组数量' "$tmp/noteams.out" || fail "a scenario without 组数量: $(cat "$tmp/noteams.out")"
[ ! -e "$tmp/noteams" ] || fail "a scenario without 组数量: shards were set up"

echo "shard_test: merged $merged_total requests of 2 shards, as one process over 4 teams"
