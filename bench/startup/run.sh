#!/bin/bash
# Start-up of the host against `node -e 0`: wall time and peak RSS of
# `game-host GAME --frames 1` and of node, run alternately, with the host's own
# phase times (GAME_HOST_STARTUP_TIMES=1), the GL driver started alone
# (startup_driver_floor), the same followed by the least start of the script
# engine (--script-engine) and the machine's load per round:
# bench/startup/run.sh [build dir] [rounds, default 3] [runs per round, default 5] [game, default samples/hello]
here=$(cd "$(dirname "$0")" && pwd); build=${1:-$here/../../build}
exec python3 "$here/startup.py" "$build/bin/game-host" "${2:-3}" "${3:-5}" "${4:-$here/../../samples/hello}"
