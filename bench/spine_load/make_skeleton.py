#!/usr/bin/env python3
"""Writes the benchmark's generated skeleton: about 100 bones, weighted
meshes and 20 animations, as JSON, as binary (through the tests' encoder) and
with its atlas. Deterministic: rerunning it rewrites the same files."""
import json
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "engine", "spine", "runtime", "tests"))
import skel_encoder  # noqa: E402

rng = random.Random(38)


def r(lo, hi):
    return round(rng.uniform(lo, hi), 3)


bones = [{"name": "root"}]
for i in range(1, 100):
    parent = bones[rng.randrange(max(0, i - 6), i)]["name"]
    bones.append({"name": "bone%d" % i, "parent": parent, "length": r(5, 40), "x": r(-20, 20), "y": r(-20, 20),
                  "rotation": r(-180, 180), "scaleX": r(0.8, 1.2), "scaleY": r(0.8, 1.2)})
    if i % 17 == 0:
        bones[-1]["transform"] = "noScale"

slots, attachments, regions = [], {}, []
for i in range(40):
    bone = bones[rng.randrange(1, 100)]["name"]
    slots.append({"name": "slot%d" % i, "bone": bone, "attachment": "att%d" % i})
    regions.append("att%d" % i)
    if i % 4 == 0:
        attachments["slot%d" % i] = {"att%d" % i: {"x": r(-5, 5), "y": r(-5, 5), "rotation": r(0, 90),
                                                  "width": 32, "height": 32}}
        continue
    n = 16
    uvs, vertices = [], []
    for v in range(n):
        uvs += [r(0, 1), r(0, 1)]
        count = rng.randrange(1, 4)
        vertices.append(count)
        total = 0.0
        for k in range(count):
            weight = round(1.0 - total, 3) if k == count - 1 else round(rng.uniform(0.1, 0.5), 3)
            total += weight
            vertices += [rng.randrange(0, 100), r(-30, 30), r(-30, 30), weight]
    triangles = []
    for t in range(n - 2):
        triangles += [0, t + 1, t + 2]
    attachments["slot%d" % i] = {"att%d" % i: {"type": "mesh", "uvs": uvs, "triangles": triangles,
                                              "vertices": vertices, "hull": n}}


def keys(count, fields):
    out = []
    for k in range(count):
        key = {"time": round(k * 0.25, 3)} if k > 0 else {}
        key.update({f: fn() for f, fn in fields.items()})
        if k % 2 == 0:
            key.update({"curve": r(0, 1), "c2": r(0, 1), "c3": r(0, 1), "c4": r(0, 1)})
        out.append(key)
    return out


animations = {}
for a in range(20):
    anim_bones = {}
    for b in rng.sample(range(1, 100), 30):
        anim_bones["bone%d" % b] = {
            "rotate": keys(8, {"angle": lambda: r(-90, 90)}),
            "translate": keys(6, {"x": lambda: r(-10, 10), "y": lambda: r(-10, 10)}),
            "scale": keys(4, {"x": lambda: r(0.8, 1.2), "y": lambda: r(0.8, 1.2)}),
        }
    anim_slots = {}
    for s in rng.sample(range(40), 8):
        anim_slots["slot%d" % s] = {"color": keys(5, {"color": lambda: "%08x" % rng.randrange(1 << 32)})}
    deform = {}
    for s in rng.sample([i for i in range(40) if i % 4 != 0], 4):
        mesh = attachments["slot%d" % s]["att%d" % s]
        values, i = mesh["vertices"], 0
        total = 0
        while i < len(values):
            total += values[i]
            i += 1 + 4 * values[i]
        deform["slot%d" % s] = {"att%d" % s: keys(4, {"vertices": lambda: [r(-2, 2) for _ in range(total * 2)]})}
    animations["anim%d" % a] = {"bones": anim_bones, "slots": anim_slots, "deform": {"default": deform},
                                "events": [{"time": 0.5, "name": "step"}]}

skeleton = {"skeleton": {"hash": "bench", "spine": "3.8.99", "width": 200, "height": 300},
            "bones": bones, "slots": slots,
            "skins": [{"name": "default", "attachments": attachments}],
            "events": {"step": {"int": 1}},
            "animations": animations}

data = os.path.join(HERE, "data")
os.makedirs(data, exist_ok=True)
with open(os.path.join(data, "generated.json"), "w") as f:
    json.dump(skeleton, f, separators=(",", ":"))
with open(os.path.join(data, "generated.skel"), "wb") as f:
    f.write(skel_encoder.encode(skeleton))
lines = ["", "generated.png", "size: 1024,1024", "format: RGBA8888", "filter: Linear,Linear", "repeat: none"]
for i, name in enumerate(regions):
    lines += [name, "  rotate: %s" % ("true" if i % 3 == 0 else "false"), "  xy: %d, %d" % (i % 8 * 120, i // 8 * 120),
              "  size: 100, 100", "  orig: 110, 104", "  offset: 5, 2", "  index: -1"]
with open(os.path.join(data, "generated.atlas"), "w") as f:
    f.write("\n".join(lines) + "\n")
