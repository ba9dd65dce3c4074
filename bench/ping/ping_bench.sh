#!/usr/bin/env bash
# GET /ping over keep-alive connections against lumivex-ingest and against
# nginx (one worker, same JSON body) in the same run: requests per second,
# p50, p99 and max latency at 1, 8, 32 and 256 connections. Each figure is
# the median of ROUNDS runs (default 3), the servers taking turns, so a
# passing load on the machine falls on both alike. wrk uses at most half
# the CPUs' threads, the same for both servers.
#
# The load generator and the servers run on separate halves of the CPUs
# (wrk on the lower half, both servers on the upper), so that wrk's threads
# never wait in a run queue behind the server's threads, nor the other way
# round: otherwise the tail latency measures the scheduler's placement as
# much as the server. SHARED_CPUS=1 lets all of them share every CPU.
#
#   [SHARED_CPUS=1] bench/ping/ping_bench.sh BUILD_DIR/lumivex-ingest [SECONDS] [ROUNDS]
set -euo pipefail

ingest=${1:?usage: ping_bench.sh path/to/lumivex-ingest [seconds] [rounds]}
seconds=${2:-5}
rounds=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
ingest_pid=""
nginx_pid=""
cleanup() {
  set +e
  if [ -n "$ingest_pid" ]; then kill "$ingest_pid"; wait "$ingest_pid"; fi 2>/dev/null
  if [ -n "$nginx_pid" ]; then kill -QUIT "$nginx_pid"; wait "$nginx_pid"; fi 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cpus=$(nproc)
server_pin=()
client_pin=()
if [ "${SHARED_CPUS:-0}" != 1 ] && [ "$cpus" -ge 2 ]; then
  half=$((cpus / 2))
  client_pin=(taskset -c "0-$((half - 1))")
  server_pin=(taskset -c "$half-$((cpus - 1))")
  placement="wrk on CPUs 0-$((half - 1)), servers on CPUs $half-$((cpus - 1))"
else
  placement="wrk and servers sharing all CPUs"
fi

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# lumivex-ingest on any free port; the start-up line names it.
mkdir -p "$work/volumes"
"${server_pin[@]}" "$ingest" --port 0 --volumes-dir "$work/volumes" > "$work/ingest.out" 2>&1 &
ingest_pid=$!
ingest_port=""
for _ in $(seq 100); do
  ingest_port=$(sed -n 's/^\[Ingest\] companion listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/ingest.out")
  [ -n "$ingest_port" ] && break
  sleep 0.05
done
[ -n "$ingest_port" ] || { echo "lumivex-ingest did not start:" >&2; cat "$work/ingest.out" >&2; exit 1; }

# nginx with its own prefix and config, one worker, the same body (the
# companion's own reply, so that it carries the configured version).
body=$(curl -sf "http://127.0.0.1:$ingest_port/ping")
nginx_port=$(free_port)
mkdir -p "$work/nginx/logs"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_requests 100000000;
  keepalive_timeout 300s;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    location /ping {
      default_type application/json;
      return 200 '$body';
    }
  }
}
CONF
"${server_pin[@]}" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$nginx_port/ping" > /dev/null && break
  sleep 0.05
done

[ "$body" = "$(curl -sf "http://127.0.0.1:$nginx_port/ping")" ] || { echo "bodies differ" >&2; exit 1; }

wrk_threads_max=$(( cpus / 2 > 1 ? cpus / 2 : 1 ))

run() {  # name port connections: one line "name conns rps p50 p99 max errors"
  local threads=$(( $3 < wrk_threads_max ? $3 : wrk_threads_max ))
  "${client_pin[@]}" wrk -t"$threads" -c"$3" -d1s "http://127.0.0.1:$2/ping" > /dev/null  # warm-up, connections made
  "${client_pin[@]}" wrk -t"$threads" -c"$3" -d"${seconds}s" -s "$here/ping_report.lua" "http://127.0.0.1:$2/ping" |
    awk -v name="$1" -v c="$3" '/^RESULT/ { print name, c, $2, $3, $4, $5, $6 }'
}

# Median of each column over the rounds of one server and connection count.
median() {
  awk '{ key = $1 " " $2; n[key]++; order[key] = NR
         for (i = 3; i <= 7; i++) v[key, i, n[key]] = $i }
       END {
         for (key in n) {
           split(key, part, " ")
           line = sprintf("%-15s %5d", part[1], part[2])
           for (i = 3; i <= 7; i++) {
             m = n[key]
             for (a = 1; a <= m; a++) s[a] = v[key, i, a]
             for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++)
               if (s[b] + 0 < s[a] + 0) { t = s[a]; s[a] = s[b]; s[b] = t }
             line = line sprintf(i == 3 ? " %10d" : (i == 7 ? " %6d" : " %9d"), s[int((m + 1) / 2)])
           }
           print order[key], line
         }
       }' | sort -n | cut -d' ' -f2-
}

echo "GET /ping, keep-alive, ${seconds}s per run, median of ${rounds}, $cpus CPUs ($placement), load $(cut -d' ' -f1 /proc/loadavg)"
printf "%-15s %5s %10s %9s %9s %9s %6s\n" server conns req/s p50_us p99_us max_us errors
for c in 1 8 32 256; do
  for _ in $(seq "$rounds"); do
    run lumivex-ingest "$ingest_port" "$c"
    run nginx "$nginx_port" "$c"
  done
done | median
