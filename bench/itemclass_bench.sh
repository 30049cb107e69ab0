#!/usr/bin/env bash
# Throughput of GET /api/itemclass (50 item classes) with one request per connection, against the
# two limits this route cannot beat on this machine, measured in the same run, interleaved:
#   raw:   the route's statement in a loop on the Firebird client API over as many attachments as
#          the route has concurrent requests, every row turned into the reply's JSON text
#          (build/bench/itemclass_raw_bench);
#   nginx: nginx answering the route's own reply bytes as a fixed body, "Connection: close".
# Both spend the same two cores as the route, so its ceiling is 1 / (1/raw + 1/nginx).
#
#   bench/itemclass_bench.sh [SERVER COMMAND...]
#
# The server command must serve /api/itemclass on 127.0.0.1:$KIVO_BENCH_PORT for the credentials
# bench:bench from a database of itemclass_raw_bench's 50 classes. Without one,
# build/bench/itemclass_server_bench (the server with every service) is started. Settings from the
# environment: KIVO_BENCH_PORT (18090), KIVO_BENCH_NGINX_PORT (18091), KIVO_BENCH_ROUNDS (3),
# KIVO_BENCH_SECONDS (5), KIVO_BENCH_CONCURRENCY ("1 8 32"), KIVO_BENCH_CPUS (see nginx_baseline.sh).
# Prints a table per round, the medians, and last one line "ratio itemclass_cN VALUE" per
# concurrency: the route's requests/s over its ceiling; then "ratio itemclass_service_raw VALUE":
# the item-class service called in a loop without HTTP (itemclass_server_bench --service-loop)
# over the raw loop on one attachment, which tells how much of a shortfall is the service's own.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/nginx_baseline.sh

port=${KIVO_BENCH_PORT:-18090}
nginx_port=${KIVO_BENCH_NGINX_PORT:-18091}
auth="Basic YmVuY2g6YmVuY2g="
rounds=${KIVO_BENCH_ROUNDS:-3}
seconds=${KIVO_BENCH_SECONDS:-5}
concurrencies=(${KIVO_BENCH_CONCURRENCY:-1 8 32})
raw_bench=build/bench/itemclass_raw_bench

for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "itemclass_bench: $tool is missing (scripts/setup)" >&2; exit 1; }
done
[ -x "$raw_bench" ] || { echo "itemclass_bench: build $raw_bench first (cmake --build --preset release)" >&2; exit 1; }

work=$(mktemp -d /tmp/kivo-itemclass-bench.XXXXXX)
if [ $# -gt 0 ]; then server_command=("$@"); else server_command=(build/bench/itemclass_server_bench --home "$work/server" --port "$port"); fi
server_pid=""
trap 'bench_cleanup "$work" "$server_pid"' EXIT

ulimit -n 8192 2>/dev/null || true
# The embedded engine keeps a database to the process that opened it, so the raw loop reads a
# copy of its own, made the same way.
"$raw_bench" --create --database "$work/raw.fdb"
"${pinned[@]}" "${server_command[@]}" >"$work/server.log" 2>&1 &
server_pid=$!

wait_for() {
  for _ in $(seq 300); do
    curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0
    sleep 0.1
  done
  echo "itemclass_bench: nothing answers on port $1" >&2
  cat "$work/server.log" >&2 || true
  exit 1
}
wait_for "$port"
kill -0 "$server_pid" 2>/dev/null || { echo "itemclass_bench: the server ended:" >&2; cat "$work/server.log" >&2; exit 1; }

# nginx serves the route's own reply, byte for byte, with the route's content type.
mkdir -p "$work/www/api"
curl -s -H "Authorization: $auth" "http://127.0.0.1:$port/api/itemclass" >"$work/www/api/itemclass"
grep -q '^{"success":true,"data":\[{' "$work/www/api/itemclass" || {
  echo "itemclass_bench: the route answers $(head -c 200 "$work/www/api/itemclass")" >&2; exit 1; }
nginx_start "$work" "$nginx_port" "root $work/www; location = /api/itemclass { default_type application/json; }"
wait_for "$nginx_port"
cmp -s <(curl -s "http://127.0.0.1:$nginx_port/api/itemclass") "$work/www/api/itemclass" || {
  echo "itemclass_bench: nginx does not serve the route's reply" >&2; exit 1; }
echo "reply: $(wc -c <"$work/www/api/itemclass") bytes"

measure_raw() {
  "${pinned[@]}" "$raw_bench" --database "$work/raw.fdb" --attachments "$1" --seconds "$seconds" | awk '/^queries\/s/ { print $2 }'
}

# The route's service without HTTP: one module calling it in a loop, on a database of its own.
measure_service() {
  "${pinned[@]}" build/bench/itemclass_server_bench --home "$work/loop" --service-loop "$seconds" | awk '/^calls\/s/ { print $2 }'
}

declare -A results
refused=0
printf '%-6s %-12s %12s %12s %12s %8s\n' round concurrency route raw nginx refused
# "service" rows: the item-class service called in a loop without HTTP, and the raw loop on one
# attachment, in calls/s.
for round in $(seq "$rounds"); do
  for c in "${concurrencies[@]}"; do
    # Rotate which goes first, so none always runs on a machine warmed by the others.
    case $(( round % 3 )) in
      1) read -r route route_other < <(wrk_rate "$port" "$c" /api/itemclass); raw=$(measure_raw "$c")
         read -r nginx nginx_other < <(wrk_rate "$nginx_port" "$c" /api/itemclass) ;;
      2) raw=$(measure_raw "$c"); read -r nginx nginx_other < <(wrk_rate "$nginx_port" "$c" /api/itemclass)
         read -r route route_other < <(wrk_rate "$port" "$c" /api/itemclass) ;;
      0) read -r nginx nginx_other < <(wrk_rate "$nginx_port" "$c" /api/itemclass)
         read -r route route_other < <(wrk_rate "$port" "$c" /api/itemclass); raw=$(measure_raw "$c") ;;
    esac
    [ -n "$raw" ] || { echo "itemclass_bench: the raw loop failed" >&2; exit 1; }
    [ "$nginx_other" -eq 0 ] || { echo "itemclass_bench: nginx gave $nginx_other replies other than 2xx" >&2; exit 1; }
    refused=$(( refused + route_other ))
    results[route_$c]+="$route "
    results[raw_$c]+="$raw "
    results[nginx_$c]+="$nginx "
    printf '%-6s %-12s %12s %12s %12s %8s\n' "$round" "$c" "$route" "$raw" "$nginx" "$route_other"
  done
  # Where the time goes: the service alone against the raw loop on one attachment.
  if (( round % 2 )); then service=$(measure_service); raw1=$(measure_raw 1); else raw1=$(measure_raw 1); service=$(measure_service); fi
  [ -n "$service" ] || { echo "itemclass_bench: the service loop failed" >&2; exit 1; }
  results[service]+="$service "
  results[raw1]+="$raw1 "
  printf '%-6s %-12s %12s %12s\n' "$round" "service" "$service" "$raw1"
done

echo
printf '%-12s %12s %12s %12s %12s %8s\n' concurrency "route req/s" "raw q/s" "nginx req/s" ceiling ratio
ratios=()
for c in "${concurrencies[@]}"; do
  k=$(tr ' ' '\n' <<<"${results[route_$c]}" | grep . | median)
  r=$(tr ' ' '\n' <<<"${results[raw_$c]}" | grep . | median)
  n=$(tr ' ' '\n' <<<"${results[nginx_$c]}" | grep . | median)
  ceiling=$(awk -v r="$r" -v n="$n" 'BEGIN { printf "%.0f", 1 / (1 / r + 1 / n) }')
  ratio=$(awk -v k="$k" -v m="$ceiling" 'BEGIN { printf "%.2f", k / m }')
  printf '%-12s %12.0f %12.0f %12.0f %12s %8s\n' "$c" "$k" "$r" "$n" "$ceiling" "$ratio"
  ratios+=("ratio itemclass_c$c $ratio")
done
s=$(tr ' ' '\n' <<<"${results[service]}" | grep . | median)
r=$(tr ' ' '\n' <<<"${results[raw1]}" | grep . | median)
service_ratio=$(awk -v s="$s" -v r="$r" 'BEGIN { printf "%.2f", s / r }')
echo
echo "service without HTTP: $(printf '%.0f' "$s") calls/s against the raw loop's $(printf '%.0f' "$r") on one attachment"
echo "refused for want of a handler slot: $refused replies in all (counted out of the rates above)"
printf '%s\n' "${ratios[@]}"
echo "ratio itemclass_service_raw $service_ratio"
