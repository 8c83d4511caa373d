"""Runs the host's first frame and `node -e 0` alternately and prints medians.

Each child's wall time is taken around its spawn and wait, its peak RSS from
wait4's resource usage, so both sides are measured the same way. Ratios are
host over node within a round, as absolute times move with the load.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv, env=None):
    """Wall and CPU milliseconds, peak RSS in MiB, exit status and standard error."""
    err = tempfile.TemporaryFile()
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    wall = (time.perf_counter() - start) * 1e3
    child.returncode = os.waitstatus_to_exitcode(status)
    err.seek(0)
    cpu = (usage.ru_utime + usage.ru_stime) * 1e3
    return wall, cpu, usage.ru_maxrss / 1024.0, child.returncode, err.read().decode(errors="replace")


PHASE = re.compile(r"^startup: (.+?) ([0-9.]+) ms", re.M)
RESIDENT = re.compile(r"^startup: (.+?) [0-9.]+ ms \(resident after it ([0-9.]+) MiB\)", re.M)
FAULTS = re.compile(r"^startup: page faults ([0-9]+)", re.M)
AT_MAIN = re.compile(r"^startup: before main [0-9.]+ ms \(on a CPU ([0-9.]+), waiting for one ([0-9.]+)\)", re.M)


def main():
    host, rounds, runs, game = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    node = shutil.which("node")
    # The GL driver started as the host starts it and nothing else: the floor
    # of the host's figures that is not ours.
    floor = os.path.join(os.path.dirname(host), "startup_driver_floor")
    if not os.access(floor, os.X_OK):
        print(f"no {floor}: the driver's floor is left out (build the benchmarks)")
        floor = None
    if not os.access(host, os.X_OK):
        sys.exit(f"no host at {host}: build it first")
    if node is None:
        print("peer: node is not installed; the host's figures alone")
    writable = tempfile.mkdtemp(prefix="bench-startup-")
    env = dict(os.environ, GAME_HOST_STARTUP_TIMES="1")
    command = [host, game, "--frames", "1", "--writable", writable]
    try:
        for r in range(1, rounds + 1):
            load = " ".join(open("/proc/loadavg").read().split()[:3])
            print(f"round {r}, load {load}")
            sides = {"host": [], "node": [], "host exec alone": [], "GL driver alone": [],
                     "GL driver and script engine alone": []}
            phases = {}
            for _ in range(runs):
                wall, cpu, rss, status, err = run(command, env)
                if status != 0:
                    sys.exit(f"host exited {status}:\n{err}")
                sides["host"].append((wall, cpu, rss))
                for name, value in PHASE.findall(err):
                    phases.setdefault(name, []).append(float(value))
                for name, value in RESIDENT.findall(err):
                    phases.setdefault(f"resident after {name}", []).append(float(value))
                faults = FAULTS.search(err)
                if faults:
                    phases.setdefault("page faults", []).append(float(faults.group(1)))
                split = AT_MAIN.search(err)
                if split:
                    phases.setdefault("  on a CPU", []).append(float(split.group(1)))
                    phases.setdefault("  waiting for a CPU", []).append(float(split.group(2)))
                # Loading and relocating the libraries, then --help and out.
                sides["host exec alone"].append(run([host, "--help"])[:3])
                if node:
                    sides["node"].append(run([node, "-e", "0"])[:3])
                if floor:
                    for side, argv in (("GL driver alone", [floor]),
                                       ("GL driver and script engine alone", [floor, "--script-engine"])):
                        wall, cpu, rss, status, err = run(argv)
                        if status != 0:
                            sys.exit(f"{' '.join(argv)} exited {status}:\n{err}")
                        sides[side].append((wall, cpu, rss))
            medians = {}
            for side, figures in sides.items():
                if not figures:
                    continue
                walls = sorted(w for w, _, _ in figures)
                medians[side] = [statistics.median(column) for column in zip(*figures)]
                wall, cpu, peak = medians[side]
                print(f"{side}: wall_ms={wall:.0f} (runs {','.join(f'{w:.0f}' for w in walls)}) cpu_ms={cpu:.0f} "
                      f"peak_mib={peak:.1f}")
            if "node" in medians:
                n = medians["node"]
                for side in ("host", "GL driver alone", "GL driver and script engine alone"):
                    if side in medians:
                        h = medians[side]
                        print(f"ratio {side}/node: wall {h[0] / n[0]:.2f} cpu {h[1] / n[1]:.2f} peak {h[2] / n[2]:.2f}")
            for name, values in phases.items():
                unit = "" if name == "page faults" else " MiB" if name.startswith("resident") else " ms"
                print(f"phase {name}: {statistics.median(values):.1f}{unit}")
    finally:
        shutil.rmtree(writable, ignore_errors=True)


if __name__ == "__main__":
    main()
