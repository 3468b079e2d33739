#!/bin/sh
# Benchmarks against baselines built in the same run; prints one table.
# Not part of the test run. See "Benchmarks" in README.md.
set -u
usage() {
  cat <<'TEXT'
usage: scripts/bench.sh [--polls N] [--host ADDRESS] [--help]
       scripts/bench.sh --compare EARLIER.json [LATER.json]

Builds the Release host benchmarks (preset "bench", build/bench) and the
Windows target (preset "windows", Release), then measures and prints one
table: figure, this service, baseline, ratio, target, verdict; the same
table as JSON in build/bench/table.json.

  CPU per schedule tick and per poll on the host, against a bare C timer loop
  and the poll's two calls as bare HTTP on one socket
  Memory of the running service under Wine after start, after 3 polls and
  after N polls, and its CPU per poll, against a minimal poller (C, WinHTTP,
  the same exchanges) in the same prefix; beside it minimal services without
  and with a window timer
  sc start / sc stop latency, idle and with a hung central server
  Executable size and imported DLLs

--polls N       polls of the central server to wait for (one a minute; default
                30, about 35 minutes in all). A quick run: --polls 3, 7 minutes.
--host ADDRESS  the loopback address of the stand-in central server (default
                127.0.0.2; port 5660, the service's)
--compare EARLIER.json [LATER.json]
                measures nothing: prints the change of every figure of LATER
                (default build/bench/table.json) against EARLIER, a table an
                earlier run wrote (keep a copy before the next run)

Wine runs in build/bench-wine. Ends with 1 when a check of the run failed (the
figures would not count).
TEXT
}
polls=30
host=127.0.0.2
while [ $# -gt 0 ]; do
  case "$1" in
    --polls) [ $# -ge 2 ] || { usage >&2; exit 2; }; polls="$2"; shift 2 ;;
    --polls=*) polls="${1#--polls=}"; shift ;;
    --host) [ $# -ge 2 ] || { usage >&2; exit 2; }; host="$2"; shift 2 ;;
    --host=*) host="${1#--host=}"; shift ;;
    --compare) shift; [ $# -ge 1 ] && [ $# -le 2 ] || { usage >&2; exit 2; }
               cd "$(dirname "$0")/.." && exec python3 bench/table_compare.py "$@" ;;
    -h|--help) usage; exit 0 ;;
    *) echo "bench.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
case "$polls" in ''|*[!0-9]*|0) echo "bench.sh: --polls wants a whole number from 1" >&2; exit 2 ;; esac
case "$host" in 127.*) ;; *) echo "bench.sh: --host wants a numeric loopback address (127.x.y.z)" >&2; exit 2 ;; esac

cd "$(dirname "$0")/.."
mkdir -p build
echo "== building (Release; log: build/bench-build.log)"
if ! { cmake --preset bench && cmake --build --preset bench -j "${JOBS:-2}" --target service_cpu bare_timer_loop \
       && cmake --preset windows && cmake --build --preset windows -j "${JOBS:-2}" \
          --target SrvBackupVostrani record_start service_probe minimal_service minimal_window_service minimal_poller \
          control_latency; } \
     >build/bench-build.log 2>&1; then
  tail -30 build/bench-build.log
  echo "bench.sh: build failed (full log: build/bench-build.log)" >&2
  exit 1
fi
TAV_E2E_WORK="$PWD/build/bench-wine" TAV_E2E_HOST="$host" exec python3 bench/bench_table.py --polls "$polls"
