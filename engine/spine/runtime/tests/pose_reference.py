#!/usr/bin/env python3
"""Setup-pose world transforms of hand-made skeleton JSON, from the bone math
alone (local pose -> world matrix per transform mode), written independently
of the C++ runtime. Writes fixtures/<name>.pose; --check compares instead.

    python3 pose_reference.py [--check]
"""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")

# Fixture -> skeleton placements (x, y, scaleX, scaleY) to pose it under.
CASES = {
    "modes": [(0, 0, 1, 1), (0, 0, -1, 1)],
    "chain": [(0, 0, 1, 1), (10, -5, 1.5, -2), (0, 0, -1, 1)],
}


def cosd(deg):
    return math.cos(math.radians(deg))


def sind(deg):
    return math.sin(math.radians(deg))


def atan2d(y, x):
    return math.degrees(math.atan2(y, x))


def world_transforms(bones, sx, sy, px, py):
    """World (a, b, c, d, x, y) of every bone, parents first."""
    world = {}
    out = []
    for bone in bones:
        x = bone.get("x", 0.0)
        y = bone.get("y", 0.0)
        rot = bone.get("rotation", 0.0)
        scx = bone.get("scaleX", 1.0)
        scy = bone.get("scaleY", 1.0)
        shx = bone.get("shearX", 0.0)
        shy = bone.get("shearY", 0.0)
        mode = bone.get("transform", "normal")
        la = cosd(rot + shx) * scx
        lb = cosd(rot + 90 + shy) * scy
        lc = sind(rot + shx) * scx
        ld = sind(rot + 90 + shy) * scy
        parent = bone.get("parent")
        if parent is None:
            m = (la * sx, lb * sx, lc * sy, ld * sy, x * sx + px, y * sy + py)
        else:
            pa, pb, pc, pd, pwx, pwy = world[parent]
            wx = pa * x + pb * y + pwx
            wy = pc * x + pd * y + pwy
            if mode == "normal":
                a, b = pa * la + pb * lc, pa * lb + pb * ld
                c, d = pc * la + pd * lc, pc * lb + pd * ld
                m = (a, b, c, d, wx, wy)
            elif mode == "onlyTranslation":
                m = (la * sx, lb * sx, lc * sy, ld * sy, wx, wy)
            elif mode == "noRotationOrReflection":
                s = pa * pa + pc * pc
                if s > 1e-4:
                    s = abs(pa * pd - pb * pc) / s
                    pa2 = pa / sx
                    pc2 = pc / sy
                    pb2 = pc2 * s
                    pd2 = pa2 * s
                    prx = atan2d(pc2, pa2)
                else:
                    pa2 = pc2 = 0.0
                    pb2, pd2 = pb, pd
                    prx = 90 - atan2d(pd, pb)
                rx = rot + shx - prx
                ry = rot + shy - prx + 90
                la2, lb2 = cosd(rx) * scx, cosd(ry) * scy
                lc2, ld2 = sind(rx) * scx, sind(ry) * scy
                a = pa2 * la2 - pb2 * lc2
                b = pa2 * lb2 - pb2 * ld2
                c = pc2 * la2 + pd2 * lc2
                d = pc2 * lb2 + pd2 * ld2
                m = (a * sx, b * sx, c * sy, d * sy, wx, wy)
            elif mode in ("noScale", "noScaleOrReflection"):
                za = (pa * cosd(rot) + pb * sind(rot)) / sx
                zc = (pc * cosd(rot) + pd * sind(rot)) / sy
                length = math.hypot(za, zc)
                if length > 1e-5:
                    za /= length
                    zc /= length
                s = math.hypot(za, zc)
                if mode == "noScale" and ((pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0))):
                    s = -s
                q = math.pi / 2 + math.atan2(zc, za)
                zb = math.cos(q) * s
                zd = math.sin(q) * s
                la3, lb3 = cosd(shx) * scx, cosd(90 + shy) * scy
                lc3, ld3 = sind(shx) * scx, sind(90 + shy) * scy
                a = za * la3 + zb * lc3
                b = za * lb3 + zb * ld3
                c = zc * la3 + zd * lc3
                d = zc * lb3 + zd * ld3
                m = (a * sx, b * sx, c * sy, d * sy, wx, wy)
            else:
                raise ValueError("unknown transform mode " + mode)
        world[bone["name"]] = m
        out.append((bone["name"], m))
    return out


def fmt(v):
    if abs(v) < 5e-10:
        v = 0.0
    return "%.6f" % v


def render(name):
    with open(os.path.join(FIXTURES, name + ".json")) as f:
        skeleton = json.load(f)
    lines = ["# world a b c d x y per bone, from pose_reference.py; regenerate, do not edit"]
    for px, py, sx, sy in CASES[name]:
        lines.append("skeleton %s %s %s %s" % (fmt(px), fmt(py), fmt(sx), fmt(sy)))
        for bone, m in world_transforms(skeleton["bones"], sx, sy, px, py):
            lines.append(bone + " " + " ".join(fmt(v) for v in m))
    return "\n".join(lines) + "\n"


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for name in sorted(CASES):
        text = render(name)
        path = os.path.join(FIXTURES, name + ".pose")
        if check:
            with open(path) as f:
                if f.read() != text:
                    stale.append(path)
        else:
            with open(path, "w") as f:
                f.write(text)
    if stale:
        print("out of date: " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
