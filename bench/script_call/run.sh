#!/bin/bash
# Runs bench_script_call in interleaved rounds with the machine's load beside
# each, and prints per call kind the median of three interleaved repetitions
# through the wrapper and through the raw callback, and their ratio (per
# element for the Spine list):
# bench/script_call/run.sh [build dir] [rounds, default 3]
here=$(cd "$(dirname "$0")" && pwd); build=${1:-$here/../../build}; rounds=${2:-3}
for round in $(seq "$rounds"); do
  echo "round $round, load $(cut -d' ' -f1-3 /proc/loadavg)"
  "$build/bin/bench_script_call" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.5 2>/dev/null |
    awk '/_median / {
      name = $1; sub("^BM_", "", name); sub("_median$", "", name)
      v = $NF; sub(/^per_[a-z]+=/, "", v); unit = v; sub("^[0-9.]+", "", unit); v += 0
      if (unit == "us") v *= 1e3
      ns[name] = v
    }
    END {
      n = split("Call0:no arguments;Call1:one number;Call3:three numbers;Getter:getter;" \
                "SpineGetX:Bone.getX;SpineSetX:Bone.setX;SpineFindBone:findBone;SpineGetBones:getBones/elem", kinds, ";")
      for (i = 1; i <= n; i++) {
        split(kinds[i], k, ":")
        w = ns["Wrapper_" k[1]]; r = ns["Raw_" k[1]]
        if (w > 0 && r > 0) printf "%-16s wrapper %6.1f ns  raw %6.1f ns  ratio %.2f\n", k[2], w, r, w / r
      }
    }'
done
