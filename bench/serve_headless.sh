#!/usr/bin/env bash
# Serves the real program, headless, for the HTTP benchmarks: a fresh program folder under /tmp
# whose Config.ini listens on $KIVO_BENCH_PORT and accepts the API user "bench" with the password
# "bench" (the credentials http_bench.sh sends by default). DataPath names the database of
# $KIVO_BENCH_DATAPATH, or none: /api/test never opens the database, and each new module's failed
# connection is only reported on standard error.
#
#   bench/http_bench.sh bench/serve_headless.sh
set -euo pipefail
cd "$(dirname "$0")/.."
port=${KIVO_BENCH_PORT:-18080}
home=$(mktemp -d /tmp/kivo-bench-home.XXXXXX)
trap 'rm -rf "$home"' EXIT
digest=$(printf 'bench' | build/bin/KivoRestServer --hash-password)
cat > "$home/Config.ini" <<CONFIG
[Application]
Port=$port
[Database]
DataPath=${KIVO_BENCH_DATAPATH:-$home/none.fdb}
KivoVersion=KIVOF
[Api]
User=bench
PasswordSha256=$digest
CONFIG
build/bin/KivoRestServer --headless --home "$home" 2>/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$home"' EXIT TERM INT
wait $pid
