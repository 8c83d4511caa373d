#!/bin/bash
# The game-level comparison: bench_render_flow's script-moved sprites against
# the WebGL peer page in headless chromium on the same llvmpipe, 960x640, in
# interleaved rounds (host, peer) for each LP_NUM_THREADS, with the machine's
# load beside each round. Per round: the most sprites whose median frame fits
# in 16.7 ms (each side searches three times and gives its median) and their
# ratio; then the median frame of both at 2,000 sprites and the peer's over
# the host's, the host's processor time per frame (all threads) and the
# medians of its steps, and its page faults and allocations per frame.
#   bench/render_flow/run.sh [build dir] [rounds, default 3] [LP_NUM_THREADS values, default "4 8"]
here=$(cd "$(dirname "$0")" && pwd); build=${1:-$here/../../build}; rounds=${2:-3}; threads=${3:-4 8}
bench=$build/bin/bench_render_flow
peer=$here/peer/webgl-peer.sh
havePeer=true
if ! command -v chromium >/dev/null 2>&1; then
  echo "peer: skipped, chromium is not installed (scripts/setup --with-chromium installs it)"
  havePeer=false
fi
# A counter of the benchmark's JSON output, in plain digits.
counter() { sed -n "s/.*\"$1\": \([-0-9.e+]*\).*/\1/p" | head -1 | awk '{ printf "%g\n", $1 }'; }
for lp in $threads; do
  export LP_NUM_THREADS=$lp
  for round in $(seq "$rounds"); do
    echo "LP_NUM_THREADS=$lp round $round, load $(cut -d' ' -f1-3 /proc/loadavg)"
    hostMax=$("$bench" --benchmark_filter='BM_GameSpritesPerFrame' --benchmark_format=json 2>/dev/null | counter max_sprites)
    echo "host max_sprites_per_16.7ms=$hostMax"
    if $havePeer; then
      peerOut=$("$peer" llvmpipe "w=960&h=640" 2>/dev/null)
      peerMax=$(printf '%s\n' "$peerOut" | sed -n 's/^max_sprites_per_16.7ms=\([0-9]*\).*/\1/p')
      echo "peer max_sprites_per_16.7ms=${peerMax:-none} $(printf '%s\n' "$peerOut" | grep -o '(runs.*')"
      [ -n "$hostMax" ] && [ -n "$peerMax" ] && awk -v h="$hostMax" -v p="$peerMax" \
        'BEGIN { printf "ratio sprites host/peer: %.2f\n", h / p }'
    fi
    hostFrame=$("$bench" --benchmark_filter='BM_GameFrame/sprites:2000/' --benchmark_format=json 2>/dev/null)
    hostMs=$(printf '%s\n' "$hostFrame" | counter p50_ms)
    echo "host n=2000 median_ms=$hostMs cpu_ms_per_frame=$(printf '%s\n' "$hostFrame" | counter cpu_ms_per_frame)" \
      "steps_ms tick=$(printf '%s\n' "$hostFrame" | counter tick_p50_ms) walk=$(printf '%s\n' "$hostFrame" | counter walk_p50_ms)" \
      "draw=$(printf '%s\n' "$hostFrame" | counter draw_p50_ms) finish=$(printf '%s\n' "$hostFrame" | counter finish_p50_ms)"
    echo "host n=2000 faults_per_frame=$(printf '%s\n' "$hostFrame" | counter faults_per_frame)" \
      "our_allocs_per_frame=$(printf '%s\n' "$hostFrame" | counter our_allocs_per_frame)" \
      "collector_allocs_per_frame=$(printf '%s\n' "$hostFrame" | counter collector_allocs_per_frame)" \
      "driver_allocs_per_frame=$(printf '%s\n' "$hostFrame" | counter driver_allocs_per_frame)"
    if $havePeer; then
      peerMs=$("$peer" llvmpipe "w=960&h=640&n=2000" 2>/dev/null | sed -n 's/^n=2000 median_ms=\([0-9.]*\).*/\1/p')
      echo "peer n=2000 median_ms=${peerMs:-none}"
      [ -n "$hostMs" ] && [ -n "$peerMs" ] && awk -v h="$hostMs" -v p="$peerMs" \
        'BEGIN { printf "ratio frame at 2000 peer/host: %.2f\n", p / h }'
    fi
  done
done
