#!/usr/bin/env python3
"""Golden global matrices of bones, worked out with the standard library from
the format description: the bone transform rules, the key-frame sampling and
the tween encodings. Writes fixtures/golden_transforms.golden; --check compares
instead of writing."""

import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
GOLDEN = os.path.join(FIXTURES, "golden_transforms.golden")
PI = math.pi


def normalize(angle):
    r = math.fmod(angle + PI, 2 * PI)
    return r - PI if r > 0 else r + PI


class T:
    def __init__(self, x=0.0, y=0.0, rotation=0.0, skew=0.0, sx=1.0, sy=1.0):
        self.x, self.y, self.rotation, self.skew, self.sx, self.sy = x, y, rotation, skew, sx, sy

    def copy(self):
        return T(self.x, self.y, self.rotation, self.skew, self.sx, self.sy)

    def add(self, o):
        return T(self.x + o.x, self.y + o.y, self.rotation + o.rotation, self.skew + o.skew,
                 self.sx * o.sx, self.sy * o.sy)

    def matrix(self):
        r, s = self.rotation, self.skew
        return [math.cos(r) * self.sx, math.sin(r) * self.sx, -math.sin(r + s) * self.sy,
                math.cos(r + s) * self.sy, self.x, self.y]


def concat(A, B):
    """A followed by B."""
    aA, bA, cA, dA, txA, tyA = A
    aB, bB, cB, dB, txB, tyB = B
    return [aA * aB + bA * cB, aA * bB + bA * dB, cA * aB + dA * cB, cA * bB + dA * dB,
            aB * txA + cB * tyA + txB, bB * txA + dB * tyA + tyB]


def decompose(m):
    a, b, c, d = m[0], m[1], m[2], m[3]
    rotation = math.atan2(b, a)
    return T(m[4], m[5], rotation, normalize(math.atan2(-c, d) - rotation), math.hypot(a, b), math.hypot(c, d))


def read_transform(j):
    j = j or {}
    if "skX" in j or "skY" in j:
        skx, sky = math.radians(j.get("skX", 0)), math.radians(j.get("skY", 0))
        rotation, skew = normalize(sky), normalize(skx - sky)
    else:
        rotation, skew = normalize(math.radians(j.get("rotate", 0))), normalize(math.radians(j.get("skew", 0)))
    return T(j.get("x", 0.0), j.get("y", 0.0), rotation, skew, j.get("scX", 1.0), j.get("scY", 1.0))


def flip_root(g, flip_x, flip_y):
    # A single flip mirrors the skew as pi - skew (the exact mirror).
    if flip_x:
        g.x = -g.x
    if flip_y:
        g.y = -g.y
    flip_rotation(g, flip_x, flip_y)


def flip_rotation(g, flip_x, flip_y):
    if flip_x and flip_y:
        g.rotation += PI
    elif flip_x:
        g.rotation = PI - g.rotation
        g.skew = PI - g.skew
    elif flip_y:
        g.rotation = -g.rotation
        g.skew = PI - g.skew


def pose_bones(bones, poses, offsets, y_down, arm_flip_x, arm_flip_y):
    flip_x = arm_flip_x
    flip_y = arm_flip_y == y_down
    out = {}
    for bone in bones:
        name = bone["name"]
        origin = read_transform(bone.get("transform"))
        pose = poses.get(name, T())
        mode, offset = offsets.get(name, ("additive", T()))
        if mode == "none":
            g = origin.add(pose)
        elif mode == "override":
            g = offset.copy()
        else:
            g = origin.add(offset).add(pose)
        parent = None if mode == "override" else bone.get("parent")
        inherit_t = bone.get("inheritTranslation", True)
        inherit_r = bone.get("inheritRotation", True)
        inherit_s = bone.get("inheritScale", True)
        inherit_ref = bone.get("inheritReflection", True)
        if parent is None:
            flip_root(g, flip_x, flip_y)
            out[name] = g.matrix()
            continue
        pm = out[parent]
        pg = decompose(pm)
        if inherit_s:
            if not inherit_r:
                if flip_x and flip_y:
                    g.rotation -= pg.rotation + PI
                elif flip_x:
                    g.rotation += pg.rotation + PI
                elif flip_y:
                    g.rotation += pg.rotation
                else:
                    g.rotation -= pg.rotation
            m = concat(g.matrix(), pm)
            if not inherit_t:
                m[4], m[5] = g.x, g.y
            out[name] = m
            continue
        if inherit_t:
            g.x, g.y = pm[0] * g.x + pm[2] * g.y + pm[4], pm[1] * g.x + pm[3] * g.y + pm[5]
        else:
            if flip_x:
                g.x = -g.x
            if flip_y:
                g.y = -g.y
        if inherit_r:
            pr = pg.rotation + (PI if pg.sx < 0 else 0.0)
            if pm[0] * pm[3] - pm[1] * pm[2] < 0:
                g.rotation = pr - g.rotation
                if flip_x != flip_y or inherit_ref:
                    g.skew += PI
            else:
                g.rotation += pr
        else:
            flip_rotation(g, flip_x, flip_y)
        out[name] = g.matrix()
    return out


def ease(p, tween):
    if tween is None:
        return None
    if tween == 0:
        return p
    if tween < 0:
        base, k = p * p, -tween
    elif tween <= 1:
        base, k = 1 - (1 - p) * (1 - p), tween
    else:
        base, k = (1 - math.cos(PI * p)) / 2, tween - 1
    return p + (base - p) * k


def sample(frames, frame_count, frame, final, values):
    """Key frames [(position, tween, values)] at `frame`."""
    k = 0
    for i, (position, _, _) in enumerate(frames):
        if position <= frame:
            k = i
    position, tween, current = frames[k]
    if k + 1 < len(frames):
        nxt, next_pos = frames[k + 1][2], frames[k + 1][0]
        wraps = False
    elif not final and len(frames) > 1:
        nxt, next_pos, wraps = frames[0][2], frame_count, True
    else:
        return current, None, 0.0, False
    if next_pos <= position or tween is None:
        return current, None, 0.0, False
    p = min(1.0, max(0.0, (frame - position) / (next_pos - position)))
    return current, nxt, ease(p, tween), wraps


def animation_poses(armature, animation, t):
    rate = armature.get("frameRate", 24)
    frame_count = animation.get("duration", 1)
    duration = frame_count / rate
    plays = animation.get("playTimes", 1)
    if plays > 0 and t >= plays * duration:
        current, final = duration + 0.000001, True
    else:
        current = math.fmod(t, duration)
        final = plays > 0 and int(t / duration) + 1 >= plays
    frame = current * rate
    poses = {}
    for bone_timeline in animation.get("bone", []):
        pose = T()
        for key, reader in (("translateFrame", lambda f: [f.get("x", 0.0), f.get("y", 0.0)]),
                            ("rotateFrame", None),
                            ("scaleFrame", lambda f: [f.get("x", 1.0), f.get("y", 1.0)])):
            if key not in bone_timeline:
                continue
            frames, position, previous = [], 0, None
            for f in bone_timeline[key]:
                if key == "rotateFrame":
                    rotate = math.radians(f.get("rotate", 0.0))
                    if previous is not None:
                        rotate = previous + normalize(rotate - previous)
                    previous = rotate
                    values = [rotate, math.radians(f.get("skew", 0.0))]
                else:
                    values = reader(f)
                frames.append((position, f.get("tweenEasing"), values))
                position += f.get("duration", 1)
            cur, nxt, p, wraps = sample(frames, frame_count, frame, final, None)
            if nxt is None:
                vals = cur
            elif key == "rotateFrame" and wraps:
                vals = [c + normalize(n - c) * p for c, n in zip(cur, nxt)]
            else:
                vals = [c + (n - c) * p for c, n in zip(cur, nxt)]
            if key == "translateFrame":
                pose.x, pose.y = vals
            elif key == "rotateFrame":
                pose.rotation, pose.skew = vals
            else:
                pose.sx, pose.sy = vals
        poses[bone_timeline["name"]] = pose
    return poses


def load(name):
    with open(os.path.join(FIXTURES, name)) as f:
        return json.load(f)


def cases():
    out = []
    times = [0, 0.25, 0.5, 1.0, 1.5]
    for fixture, arm_name, anim_name, case_times, flips, offsets in (
            ("fixture.json", "arm2", "swing", times, [(False, False)], {}),
            ("bones.json", "rig", "", [0], [(False, False), (True, False), (False, True), (True, True)], {}),
            ("bones.json", "rig", "walk", [0, 0.1, 0.35, 0.6, 1.0, 1.45], [(False, False), (True, False)], {}),
            ("bones.json", "rig", "", [0], [(False, False)],
             {"spine": ["additive", [3, -2, 15, 5, 1.2, 0.9]], "head": ["none", [9, 9, 40, 0, 2, 2]],
              "tail": ["override", [-4, 6, -25, 10, 1.1, 0.8]]}),
    ):
        data = load(fixture)
        armature = next(a for a in data["armature"] if a["name"] == arm_name)
        animation = next((a for a in armature.get("animation", []) if a["name"] == anim_name), None)
        offset_transforms = {name: (mode, T(v[0], v[1], math.radians(v[2]), math.radians(v[3]), v[4], v[5]))
                             for name, (mode, v) in offsets.items()}
        for y_down in (False, True):
            for flip_x, flip_y in flips:
                rows = []
                for t in case_times:
                    poses = animation_poses(armature, animation, t) if animation else {}
                    matrices = pose_bones(armature["bone"], poses, offset_transforms, y_down, flip_x, flip_y)
                    rows.append({"t": t, "bones": {k: [round(v, 6) for v in m] for k, m in matrices.items()}})
                out.append({"fixture": fixture, "armature": arm_name, "animation": anim_name, "yDown": y_down,
                            "flipX": flip_x, "flipY": flip_y, "offsets": offsets, "rows": rows})
    return out


def main():
    text = json.dumps(cases(), indent=1, sort_keys=True) + "\n"
    if "--check" in sys.argv:
        with open(GOLDEN) as f:
            if f.read() != text:
                print("golden_transforms.golden is out of date: run transforms_reference.py")
                return 1
        return 0
    with open(GOLDEN, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
