#!/usr/bin/env bash
# Runs the WebGL sprite batcher of sprites.html in headless chromium and prints
# its renderer and the largest number of sprites whose median frame fits in
# 16.7 ms (three searches). The chromium package is installed by
# `scripts/setup --with-chromium`.
#   bench/render_flow/peer/webgl-peer.sh [llvmpipe|swiftshader] [QUERY] [CHROMIUM FLAGS...]
# QUERY adds page settings, e.g. "w=960&h=640" (the size bench_render_flow
# draws) or "n=2000" (one N only). Exits 1 when the page did not run on the
# backend asked for. llvmpipe gets LP_NUM_THREADS=4 unless it is set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
backend=${1:-llvmpipe}
query=${2:-}
shift $(( $# < 2 ? $# : 2 ))
export LP_NUM_THREADS=${LP_NUM_THREADS:-4}
case $backend in
  llvmpipe)
    # Mesa's surfaceless platform, as the host uses; ANGLE over EGL/GLES.
    export EGL_PLATFORM=surfaceless
    flags=(--use-angle=gles-egl --ignore-gpu-blocklist)
    expect=llvmpipe ;;
  swiftshader)
    flags=(--use-angle=swiftshader --enable-unsafe-swiftshader)
    expect=SwiftShader ;;
  *) echo "unknown backend: $backend" >&2; exit 2 ;;
esac
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
page="file://$here/sprites.html?expect=$expect${query:+&$query}"
dom=$(chromium --headless "${sandbox[@]}" "${flags[@]}" "$@" --dump-dom "$page" 2>/dev/null)
result=$(printf '%s\n' "$dom" | perl -0ne 'print $1 if m{<pre id="out">(.*?)</pre>}s')
printf '%s\n' "$result"
printf '%s\n' "$result" | grep -q "^renderer=.*$expect" || exit 1
printf '%s\n' "$result" | grep -q "^refused" && exit 1
exit 0
