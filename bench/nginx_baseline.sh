# Sourced by the HTTP benchmarks: nginx on loopback as their baseline, from a private configuration
# under the bench's scratch folder, and the cleanup that stops it and the server under test.
#   nginx_start WORK PORT LOCATIONS   LOCATIONS: the server block's location lines (and a root)
#   bench_cleanup WORK SERVER_PID     for the EXIT trap
#   wrk_rate PORT CONNECTIONS PATH    one wrk run of $seconds with the Authorization header $auth
#   median                            the median of the numbers on standard input, one per line

nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

# KIVO_BENCH_CPUS (a taskset CPU list, say "0"): every process of the bench, the client included,
# runs on those CPUs only. Unset, the scheduler places them freely, as for the recorded figures.
# With one CPU for all, no wake-up has to reach another virtual CPU, whose cost on a virtual machine
# can outweigh the work of a short request.
pinned=()
[ -z "${KIVO_BENCH_CPUS:-}" ] || pinned=(taskset -c "$KIVO_BENCH_CPUS")

nginx_start() {
  local work=$1 port=$2 locations=$3
  # Its usual worker per core; its workers may run as another user (nobody, under root).
  chmod 755 "$work"
  cat >"$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$port;
    $locations
  }
}
CONF
  "${pinned[@]}" "$nginx_bin" -c "$work/nginx.conf" -p "$work"
}

bench_cleanup() {
  local work=$1 server_pid=$2
  # Every step runs whatever the one before it answered: a server that ends on the signal makes
  # wait fail, and nginx must go all the same.
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -f "$work/nginx.pid" ]; then kill "$(cat "$work/nginx.pid")" 2>/dev/null || true; fi
  rm -rf "$work"
}

# One wrk run with "Connection: close"; prints the requests/s answered with 2xx and the number of
# other replies. Fails on socket errors. Other replies can only be the concurrent-connections
# refusal, which a burst of more complete requests than handler slots may meet at the highest
# concurrency.
wrk_rate() {
  local target_port=$1 connections=$2 path=$3 threads=$(( $2 < 2 ? $2 : 2 )) out
  out=$("${pinned[@]}" wrk -t "$threads" -c "$connections" -d "${seconds}s" -H "Authorization: $auth" -H "Connection: close" \
    "http://127.0.0.1:$target_port$path")
  if grep -q "Socket errors" <<<"$out"; then
    echo "$(basename "$0" .sh): socket errors on port $target_port at concurrency $connections:" >&2
    echo "$out" >&2
    exit 1
  fi
  awk '/requests in/ { total = $1 } /^Requests\/sec:/ { rate = $2 } /Non-2xx/ { other = $NF }
       END { printf "%.2f %d\n", rate * (total - other) / total, other }' <<<"$out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
