#!/usr/bin/env bash
# Throughput of the HTTP server with one request per connection, against nginx on the same
# machine serving the same 16-byte body, and the memory a thousand idle connections cost.
#
#   bench/http_bench.sh [SERVER COMMAND...]
#
# The server command must serve GET /api/test on 127.0.0.1:$KIVO_BENCH_PORT, answering
# {"success":true} to the credentials of $KIVO_BENCH_AUTH. Without one, build/bench/http_server_bench
# (the HTTP server with a stand-in handler) is started. Settings from the environment:
#   KIVO_BENCH_PORT (18080), KIVO_BENCH_NGINX_PORT (18081),
#   KIVO_BENCH_AUTH ("Basic " + base64 of bench:bench), KIVO_BENCH_ROUNDS (7), KIVO_BENCH_SECONDS (4),
#   KIVO_BENCH_CONCURRENCY ("1 8 32 64"), KIVO_BENCH_CPUS (see nginx_baseline.sh).
# Prints a table per round, the medians, the idle-connection memory, and last one line
# "ratio http_close_cN VALUE" per concurrency: this server's requests/s over nginx's.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/nginx_baseline.sh

port=${KIVO_BENCH_PORT:-18080}
nginx_port=${KIVO_BENCH_NGINX_PORT:-18081}
auth=${KIVO_BENCH_AUTH:-Basic YmVuY2g6YmVuY2g=}
rounds=${KIVO_BENCH_ROUNDS:-7}
seconds=${KIVO_BENCH_SECONDS:-4}
concurrencies=(${KIVO_BENCH_CONCURRENCY:-1 8 32 64})
if [ $# -gt 0 ]; then server_command=("$@"); else server_command=(build/bench/http_server_bench --port "$port"); fi

for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "http_bench: $tool is missing (scripts/setup)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/kivo-http-bench.XXXXXX)
server_pid=""
trap 'bench_cleanup "$work" "$server_pid"' EXIT

# nginx as the baseline: the same body and content type.
nginx_start "$work" "$nginx_port" "location = /api/test { default_type application/json; return 200 '{\"success\":true}'; }"

ulimit -n 8192 2>/dev/null || true
"${pinned[@]}" "${server_command[@]}" >"$work/server.log" 2>&1 &
server_pid=$!

wait_for() {
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0
    sleep 0.1
  done
  echo "http_bench: nothing answers on port $1" >&2
  exit 1
}
wait_for "$port"
wait_for "$nginx_port"
for p in "$port" "$nginx_port"; do
  body=$(curl -s -H "Authorization: $auth" "http://127.0.0.1:$p/api/test")
  [ "$body" = '{"success":true}' ] || { echo "http_bench: port $p answers $body" >&2; exit 1; }
done

declare -A results
refused=0
printf '%-6s %-12s %12s %12s %8s\n' round concurrency kivo nginx refused
for round in $(seq "$rounds"); do
  for c in "${concurrencies[@]}"; do
    # Alternate which goes first, so neither always runs on a machine warmed by the other.
    if (( round % 2 )); then
      read -r kivo kivo_other < <(wrk_rate "$port" "$c" /api/test); read -r nginx nginx_other < <(wrk_rate "$nginx_port" "$c" /api/test)
    else
      read -r nginx nginx_other < <(wrk_rate "$nginx_port" "$c" /api/test); read -r kivo kivo_other < <(wrk_rate "$port" "$c" /api/test)
    fi
    [ "$nginx_other" -eq 0 ] || { echo "http_bench: nginx gave $nginx_other replies other than 2xx" >&2; exit 1; }
    refused=$(( refused + kivo_other ))
    results[kivo_$c]+="$kivo "
    results[nginx_$c]+="$nginx "
    printf '%-6s %-12s %12s %12s %8s\n' "$round" "$c" "$kivo" "$nginx" "$kivo_other"
  done
done

# Resident memory of a process and its children, in KiB.
rss_kib() {
  local total=0 pid
  for pid in $1 $(pgrep -P "$1" || true); do
    total=$(( total + $(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status") ))
  done
  echo "$total"
}

# A thousand connections that sent the first line of a request and then nothing more, measured
# well within the 30 s the server gives a header. (A connection that sends nothing at all is held
# by the kernel until its first bytes arrive, so it would cost the server nothing yet.)
idle_cost_kib() {
  local pid=$1 target_port=$2 before after fds=()
  before=$(rss_kib "$pid")
  for _ in $(seq 1000); do
    exec {fd}<>"/dev/tcp/127.0.0.1/$target_port"
    printf 'GET /api/test HTTP/1.1\r\n' >&"$fd"
    fds+=("$fd")
  done
  sleep 2
  after=$(rss_kib "$pid")
  for fd in "${fds[@]}"; do exec {fd}>&-; done
  echo $(( after - before ))
}
kivo_idle=$(idle_cost_kib "$server_pid" "$port")
nginx_idle=$(idle_cost_kib "$(cat "$work/nginx.pid")" "$nginx_port")

echo
printf '%-12s %14s %14s %8s\n' concurrency "kivo req/s" "nginx req/s" ratio
ratios=()
for c in "${concurrencies[@]}"; do
  k=$(tr ' ' '\n' <<<"${results[kivo_$c]}" | grep . | median)
  n=$(tr ' ' '\n' <<<"${results[nginx_$c]}" | grep . | median)
  r=$(awk -v k="$k" -v n="$n" 'BEGIN { printf "%.2f", k / n }')
  printf '%-12s %14.0f %14.0f %8s\n' "$c" "$k" "$n" "$r"
  ratios+=("ratio http_close_c$c $r")
done
echo
echo "refused for want of a handler slot: $refused replies in all (counted out of the rates above)"
echo "idle connections: 1000 cost $(( kivo_idle / 1024 )) MiB resident here ($kivo_idle KiB), $(( nginx_idle / 1024 )) MiB in nginx ($nginx_idle KiB)"
printf '%s\n' "${ratios[@]}"
