# Sourced by the load benchmarks: nginx answering every POST with one fixed
# reply, so that what a client costs shows when the server costs next to
# nothing.

# bench_nginx: starts nginx on 127.0.0.1 and a free port in the working
# directory (bench_workdir) and sets address to HOST:PORT; false, with what
# went wrong, when it cannot.
bench_nginx() {
  bench_install nginx-light wrk || { echo "nginx or wrk is not available"; return 1; }
  local nginx
  nginx=$(PATH=$PATH:/usr/sbin command -v nginx) || { echo "no nginx"; return 1; }
  local port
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
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nginx did not start"
  cat nginx.out error.log 2>/dev/null
  return 1
}

# bench_median RUNS: the middle of RUNS (one a line), or the first that is no
# rate.
bench_median() {
  local runs v
  mapfile -t runs <<<"${1%$'\n'}"
  for v in "${runs[@]}"; do
    case $v in [0-9]*) ;; *) echo "${v:-failed}"; return ;; esac
  done
  printf '%s\n' "${runs[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
