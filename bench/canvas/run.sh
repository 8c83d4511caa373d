#!/bin/bash
# Runs bench_canvas and, when it is installed, node-canvas doing the same in
# the same run: bench/canvas/run.sh [build dir]
here=$(cd "$(dirname "$0")" && pwd); build=${1:-$here/../../build}
"$build/bin/bench_canvas" --benchmark_min_time=0.5 2>/dev/null |
  awk '/^BM_/ {sub("items_per_second=", "", $NF); sub("/s$", "", $NF); printf "host %s/s=%s\n", substr($1, 4), $NF}'
peer=$here/../canvas_peer
if [ -d "$peer/node_modules/canvas" ]; then
  (cd "$peer" && timeout 300 node bench.js)
else
  echo "peer: not installed (npm install --prefix bench/canvas_peer)"
fi
