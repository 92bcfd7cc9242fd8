# Shell helpers of the load benchmarks, sourced by their scripts.

# bench_bin_dir DIR: bin is DIR made absolute; the benchmark is skipped
# when DIR holds no imtest.
bench_bin_dir() {
  [ -x "${1:-}/imtest" ] || { echo "$(basename "$0" .sh): no imtest in '${1:-}'; skipped"; exit 0; }
  bin=$(cd "$1" && pwd)
}

# bench_install PACKAGE...: installs the missing Debian packages (for the
# benchmark only); false when apt-get cannot.
bench_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing ${missing[*]} (for this benchmark only)"
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine may have no package lists yet.
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
    { "${sudo_cmd[@]}" apt-get update -qq >/dev/null 2>&1 &&
      "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; }
}

# bench_workdir: makes a fresh directory the working one; on exit it is
# removed and the server whose process id is in bench_server is stopped.
bench_server=
bench_work=
bench_cleanup() {
  [ -n "$bench_server" ] && kill "$bench_server" 2>/dev/null && wait "$bench_server" 2>/dev/null
  rm -rf "$bench_work"
}
bench_workdir() {
  bench_work=$(mktemp -d)
  trap bench_cleanup EXIT
  cd "$bench_work" || exit 0
}

# bench_scenario NAME ADDRESS STORE RULE TASKS: NAME.json posting to ADDRESS
# with the resource store STORE ("" for none), the rule's fields RULE (JSON
# members text) and TASKS (a JSON list text).
bench_scenario() {
  cat >"$1.json" <<JSON
{"规则": {$4},
 "配置": {"资源库": "$3", "服务器地址": "$2"},
 "任务": $5}
JSON
}

# bench_loop COUNT TASK: the entries repeating TASK (a JSON object text)
# COUNT times, for a list of tasks.
bench_loop() {
  echo "{\"操作\":\"循环开始\",\"名称\":\"L\",\"数量\":$1},$2,{\"操作\":\"循环结束\",\"名称\":\"L\"}"
}

# bench_wrk_rate CONNECTIONS SECONDS LUA URL: wrk's requests per second.
bench_wrk_rate() {
  wrk -t2 -c"$1" -d"$2s" -s "$3" "$4" | sed -n 's/^Requests\/sec: *//p'
}

# bench_wrk_cpu THREADS CONNECTIONS SECONDS LUA URL: wrk's requests per
# second and the CPU time its process spent a request, in µs.
bench_wrk_cpu() {
  python3 -c 'import resource, subprocess, sys
out = subprocess.run(sys.argv[1:], capture_output=True, text=True).stdout
rate = next((float(l.split()[1]) for l in out.splitlines() if l.startswith("Requests/sec:")), 0)
u = resource.getrusage(resource.RUSAGE_CHILDREN)
secs = float(sys.argv[sys.argv.index("-d") + 1].rstrip("s"))
print("%.0f %.2f" % (rate, (u.ru_utime + u.ru_stime) * 1e6 / (rate * secs) if rate else 0))' \
    wrk -t"$1" -c"$2" -d "$3"s -s "$4" "$5"
}

# bench_imtest_cpu IMTEST NAME [OPTION...]: runs NAME.json; its exchanges per
# second and the CPU time imtest spent an exchange, in µs ("failed" when the
# run did not end with 0).
bench_imtest_cpu() {
  python3 -c 'import json, resource, subprocess, sys
run = subprocess.run([sys.argv[1], "--quiet", *sys.argv[3:], sys.argv[2] + ".json"],
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
if run.returncode != 0:
    print("failed failed"); sys.exit()
s = json.load(open(sys.argv[2] + ".summary.json"))
u = resource.getrusage(resource.RUSAGE_CHILDREN)
n = s["total"]["count"]
print("%.0f %.2f" % (n / s["duration_s"], (u.ru_utime + u.ru_stime) * 1e6 / n))' "$@"
}

# bench_imtest_rate IMTEST NAME: runs NAME.json; its exchanges per second
# over the run's time from NAME.summary.json, or "failed" and why.
bench_imtest_rate() {
  local status=0
  "$1" --quiet "$2.json" >/dev/null 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "failed (exit $status: $(tail -n 1 "$2.log" 2>/dev/null))"
    return
  fi
  python3 -c 'import json, sys
s = json.load(open(sys.argv[1]))
print("%.0f" % (s["total"]["count"] / s["duration_s"]))' "$2.summary.json" 2>/dev/null || echo "failed (no summary)"
}

# bench_compare RATE WRK_RATE [NAME]: both rates (RATE as NAME's, imtest's
# by default) and their ratio, or what failed.
bench_compare() {
  local v name=${3:-imtest}
  for v in "$1" "$2"; do
    case $v in "" | *[!0-9.]*) echo "$name ${1:-failed}, wrk ${2:-failed}"; return ;; esac
  done
  awk -v n="$name" -v i="$1" -v w="$2" 'BEGIN { printf "%s %8.0f/s, wrk %8.0f/s, ratio %.2f\n", n, i, w, (w > 0 ? i / w : 0) }'
}
