#!/usr/bin/env python3
"""Writes the load benchmark's skeleton: 60 bones, 30 slots with images and
meshes (half of them weighted), 20 animations over every bone and slot, as
JSON and, through the reference encoder, as "DBDT".

    make_skeleton.py OUT.json OUT.dbbin
"""

import json
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "dragonbones",
                                "runtime", "tests"))
import dbdt_encode  # noqa: E402

BONES, SLOTS, ANIMATIONS = 60, 30, 20


def keys(rng, duration, count, make):
    """`count` key frames over `duration` frames, the last one at the end."""
    cuts = sorted(rng.sample(range(1, duration), count - 1))
    starts = [0] + cuts
    frames = []
    for i, start in enumerate(starts):
        end = starts[i + 1] if i + 1 < len(starts) else duration
        frame = {"duration": end - start}
        if rng.random() < 0.2:
            frame["curve"] = [0.25, rng.random(), 0.75, rng.random()]
        else:
            frame["tweenEasing"] = rng.choice([0, 0, 0, -0.5, 0.5, 2])
        frame.update(make())
        frames.append(frame)
    frames.append(dict({"duration": 0}, **make()))
    return frames


def skeleton(rng):
    bones = [{"name": "b0"}]
    for i in range(1, BONES):
        bones.append({"name": "b%d" % i, "parent": "b%d" % rng.randrange(i), "length": rng.randint(10, 60),
                      "transform": {"x": rng.uniform(-50, 50), "y": rng.uniform(-50, 50),
                                    "skX": rng.uniform(-90, 90), "skY": rng.uniform(-90, 90)}})
    slots, displays, meshes = [], [], []
    for i in range(SLOTS):
        bone = rng.randrange(BONES)
        slots.append({"name": "s%d" % i, "parent": "b%d" % bone})
        if i % 3 == 0:
            displays.append({"name": "s%d" % i, "display": [{"name": "img%d" % i}]})
            continue
        side = rng.randint(4, 5)
        vertices, uvs = [], []
        for y in range(side):
            for x in range(side):
                vertices += [x * 10.0, y * 10.0]
                uvs += [x / (side - 1), y / (side - 1)]
        triangles = []
        for y in range(side - 1):
            for x in range(side - 1):
                a = y * side + x
                triangles += [a, a + 1, a + side, a + 1, a + side + 1, a + side]
        mesh = {"type": "mesh", "name": "mesh%d" % i, "vertices": vertices, "uvs": uvs, "triangles": triangles}
        if i % 2 == 0:
            used = sorted(rng.sample(range(BONES), 3))
            weights = []
            for _ in range(side * side):
                a, b = rng.sample(used, 2)
                w = round(rng.random(), 3)
                weights += [2, a, w, b, round(1 - w, 3)]
            pose = []
            for b in used:
                pose += [b, 1, 0, 0, 1, rng.uniform(-20, 20), rng.uniform(-20, 20)]
            mesh.update(weights=weights, slotPose=[1, 0, 0, 1, 0, 0], bonePose=pose)
        meshes.append(("s%d" % i, "mesh%d" % i, side * side))
        displays.append({"name": "s%d" % i, "display": [mesh]})

    animations = []
    for a in range(ANIMATIONS):
        duration = rng.randint(30, 60)
        xy = lambda: {"x": round(rng.uniform(-20, 20), 2), "y": round(rng.uniform(-20, 20), 2)}
        bone_timelines = [{"name": "b%d" % i,
                           "translateFrame": keys(rng, duration, rng.randint(3, 6), xy),
                           "rotateFrame": keys(rng, duration, rng.randint(3, 6),
                                               lambda: {"rotate": round(rng.uniform(-170, 170), 1)}),
                           "scaleFrame": keys(rng, duration, 2, lambda: {"x": 1.1, "y": 0.9})}
                          for i in range(BONES)]
        slot_timelines = [{"name": "s%d" % i,
                           "displayFrame": [{"duration": duration // 2}, {"duration": duration - duration // 2}],
                           "colorFrame": keys(rng, duration, 2, lambda: {"value": {"aM": rng.randint(0, 100)}})}
                          for i in range(SLOTS)]
        deforms = []
        for slot, name, count in rng.sample(meshes, 5):
            deforms.append({"name": name, "slot": slot,
                            "frame": keys(rng, duration, 3, lambda: {"vertices": [round(rng.uniform(-3, 3), 2)
                                                                                 for _ in range(count * 2)]})})
        animations.append({"name": "anim%d" % a, "duration": duration, "playTimes": 0,
                           "frame": [{"duration": duration // 2}, {"duration": 0, "events": [{"name": "mid"}]}],
                           "bone": bone_timelines, "slot": slot_timelines, "ffd": deforms})
    return {"name": "load", "version": "5.5", "compatibleVersion": "5.5", "frameRate": 30,
            "armature": [{"name": "rig", "bone": bones, "slot": slots,
                          "skin": [{"name": "default", "slot": displays}], "animation": animations}]}


def main(argv):
    doc = skeleton(random.Random(47))
    with open(argv[0], "w") as f:
        json.dump(doc, f, separators=(",", ":"))
    with open(argv[1], "wb") as f:
        f.write(dbdt_encode.Encoder().encode(json.loads(json.dumps(doc))))


if __name__ == "__main__":
    main(sys.argv[1:])
