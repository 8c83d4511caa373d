#!/bin/bash
# Runs bench_canvas and, when it is installed, node-canvas doing the same, in
# three interleaved rounds with the machine's load beside each, and prints the
# host's rate over the peer's per operation and round:
# bench/canvas/run.sh [build dir] [rounds, default 3]
here=$(cd "$(dirname "$0")" && pwd); build=${1:-$here/../../build}; rounds=${2:-3}
peer=$here/../canvas_peer
[ -d "$peer/node_modules/canvas" ] || echo "peer: not installed (npm install --prefix bench/canvas_peer)"
for round in $(seq "$rounds"); do
  echo "round $round, load $(cut -d' ' -f1-3 /proc/loadavg)"
  host=$("$build/bin/bench_canvas" --benchmark_min_time=0.5 2>/dev/null |
    awk '/^BM_/ {sub("items_per_second=", "", $NF); sub("/s$", "", $NF); printf "host %s/s=%s\n", substr($1, 4), $NF}')
  printf '%s\n' "$host"
  [ -d "$peer/node_modules/canvas" ] || continue
  others=$(cd "$peer" && timeout 300 node bench.js)
  printf '%s\n' "$others"
  # host/peer per pair of lines: the host's figures carry k and M suffixes.
  printf '%s\n%s\n' "$host" "$others" | awk -F= '
    function value(v) { return v ~ /M$/ ? v * 1e6 : v ~ /k$/ ? v * 1e3 : v + 0 }
    { rate[$1] = value($2) }
    END {
      n = split("FillRect:fillRect;FillRectDelivered:fillRect+getImageData;FillText:fillText;" \
                "FillText:fillText(glyph mode);ClearRect:clearRect", pairs, ";")
      for (i = 1; i <= n; i++) {
        split(pairs[i], p, ":")
        h = rate["host " p[1] "/s"]; o = rate["peer " p[2] "/s"]
        if (h > 0 && o > 0) printf "ratio %s against %s: %.2f\n", p[1], p[2], h / o
      }
    }'
done
