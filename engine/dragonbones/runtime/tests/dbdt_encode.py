#!/usr/bin/env python3
"""Writes a DragonBones JSON skeleton as a binary "DBDT" file.

A reading of the format written apart from the C++ runtime: it lays the key
frames, meshes and weights out in the six flat arrays (the binary body) and
rewrites the JSON as the binary header (mesh offsets in place of vertex
lists, timeline offsets in place of key frames, and the armature's key-frame
actions under "frameActions"). Float arithmetic that the runtime does in
32 bits is done in 32 bits here too.

    dbdt_encode.py SKELETON.json OUT.dbbin
    dbdt_encode.py --check FIXTURE.json...   (each against FIXTURE.dbbin)
"""

import copy
import json
import math
import struct
import sys

VERSIONS = {"4.0", "4.5", "5.0", "5.5", "5.6"}
MAX_COUNT = 32767

# Timeline type codes.
ACTION, ZORDER = 0, 1
BONE_ALL, BONE_TRANSLATE, BONE_ROTATE, BONE_SCALE = 10, 11, 12, 13
SLOT_DISPLAY, SLOT_COLOR, SLOT_DEFORM = 20, 21, 22
IK = 30

# Action types.
PLAY, FRAME, SOUND = 0, 10, 11


class EncodeError(Exception):
    pass


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


PI = f32(math.pi)
PI_D = f32(PI * 2.0)
DEG_RAD = f32(PI / 180.0)


def normalize(value):
    """(-pi, pi] in 32-bit floats."""
    r = math.fmod(f32(f32(value) + PI), f32(PI + PI))
    return f32(r - PI) if r > 0.0 else f32(r + PI)


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def number(obj, key, default):
    value = obj.get(key) if isinstance(obj, dict) else None
    return float(value) if is_number(value) else default


def integer(obj, key, default, lo=-(1 << 31), hi=(1 << 31) - 1):
    value = obj.get(key) if isinstance(obj, dict) else None
    if not is_number(value):
        return default
    value = math.trunc(value)
    if value < lo or value > hi:
        raise EncodeError("%s out of range" % key)
    return int(value)


def boolean(obj, key, default):
    value = obj.get(key) if isinstance(obj, dict) else None
    if isinstance(value, bool):
        return value
    if is_number(value):
        return value != 0
    if isinstance(value, str):
        return value not in ("0", "NaN", "", "false", "null", "undefined")
    return default


def string(obj, key, default=""):
    value = obj.get(key) if isinstance(obj, dict) else None
    return value if isinstance(value, str) else default


def array(obj, key):
    value = obj.get(key) if isinstance(obj, dict) else None
    return value if isinstance(value, list) else None


def dictionary(obj, key):
    value = obj.get(key) if isinstance(obj, dict) else None
    return value if isinstance(value, dict) else None


def at(values, i):
    return float(values[i]) if is_number(values[i]) else 0.0


def round_half_up(value):
    return math.floor(value + 0.5)


def transform_point(m, x, y, delta=False):
    """a*x + c*y (+ tx) in 32-bit floats; m = (a, b, c, d, tx, ty)."""
    rx = f32(f32(f32(m[0] * x) + f32(m[2] * y)))
    ry = f32(f32(f32(m[1] * x) + f32(m[3] * y)))
    if not delta:
        rx = f32(rx + m[4])
        ry = f32(ry + m[5])
    return rx, ry


def invert(m):
    a, b, c, d, tx, ty = m
    det = f32(f32(a * d) - f32(b * c))
    if det == 0.0:
        return (0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
    inv = f32(1.0 / det)
    return (
        f32(d * inv),
        f32(-b * inv),
        f32(-c * inv),
        f32(a * inv),
        f32(f32(f32(c * ty) - f32(d * tx)) * inv),
        f32(f32(f32(b * tx) - f32(a * ty)) * inv),
    )


def coefficients(p0, p1, p2, p3):
    """Bezier control values as polynomial coefficients, highest power first."""
    return (-p0 + 3.0 * p1 - 3.0 * p2 + p3, 3.0 * p0 - 6.0 * p1 + 3.0 * p2, -3.0 * p0 + 3.0 * p1, p0)


def cubic(c, t):
    return ((c[0] * t + c[1]) * t + c[2]) * t + c[3]


def cubic_slope(c, t):
    return (3.0 * c[0] * t + 2.0 * c[1]) * t + c[2]


def curve_pieces(v):
    """[(start x, x coefficients, y coefficients)] of [x1, y1, x2, y2, (anchor x, anchor y, x1, y1, x2, y2)...]."""
    groups = (len(v) - 4) // 6
    pieces = []
    for k in range(groups + 1):
        g = 0 if k == 0 else 4 + 6 * (k - 1)
        h = 0 if k == 0 else g + 2
        last = k == groups
        x0, y0 = (0.0, 0.0) if k == 0 else (v[g], v[g + 1])
        x3, y3 = (1.0, 1.0) if last else (v[h + 4], v[h + 5])
        pieces.append((x0, coefficients(x0, v[h], v[h + 2], x3), coefficients(y0, v[h + 1], v[h + 3], y3)))
    return pieces


def sample_curve(pieces, x, t):
    """(y at x, the parameter found): Newton's method from t, bisection when it strays."""
    chosen = 0
    for k in range(1, len(pieces)):
        if pieces[k][0] <= x:
            chosen = k
    _, cx, cy = pieces[chosen]
    solved = False
    for _ in range(8):
        error = cubic(cx, t) - x
        if abs(error) < 1e-7:
            solved = True
            break
        slope = cubic_slope(cx, t)
        if abs(slope) < 1e-6:
            break
        nxt = t - error / slope
        if nxt < 0.0 or nxt > 1.0:
            break
        t = nxt
    if not solved:
        lo, hi = 0.0, 1.0
        for _ in range(32):
            mid = (lo + hi) * 0.5
            if cubic(cx, mid) < x:
                lo = mid
            else:
                hi = mid
        t = (lo + hi) * 0.5
    return cubic(cy, t), t


def parse_transform(t):
    """The runtime's reading of a transform object (x, y unscaled)."""
    x, y = f32(number(t, "x", 0.0)), f32(number(t, "y", 0.0))
    if "rotate" in t or "skew" in t:
        rotation = normalize(f32(f32(number(t, "rotate", 0.0)) * DEG_RAD))
        skew = normalize(f32(f32(number(t, "skew", 0.0)) * DEG_RAD))
    else:
        sk_x, sk_y = f32(number(t, "skX", 0.0)), f32(number(t, "skY", 0.0))
        rotation = normalize(f32(sk_y * DEG_RAD))
        skew = normalize(f32(f32(sk_x - sk_y) * DEG_RAD))
    return x, y, rotation, skew, f32(number(t, "scX", 1.0)), f32(number(t, "scY", 1.0))


def display_type(display):
    t = display.get("type")
    if isinstance(t, str):
        return {"armature": 1, "mesh": 2, "boundingbox": 3}.get(t.lower(), 0)
    if is_number(t):
        return int(t) if t in (0, 1, 2, 3) else None
    return 0


class Encoder:
    def __init__(self):
        self.ints, self.floats, self.frame_ints, self.frame_floats = [], [], [], []
        self.frames, self.timelines = [], []
        self.default_color = None

    # ------------------------------------------------------------ arrays

    def push16(self, target, value):
        if not -32768 <= value <= 32767:
            raise EncodeError("%s does not fit 16 bits" % value)
        target.append(int(value))

    def push_offset16(self, target, value):
        if not 0 <= value <= 65535:
            raise EncodeError("offset %s does not fit 16 bits" % value)
        target.append(value - 65536 if value > 32767 else value)

    def body(self):
        for a in (self.ints, self.frame_ints, self.frames, self.timelines):
            if len(a) % 2:
                a.append(0)
        parts = [
            struct.pack("<%dh" % len(self.ints), *self.ints),
            struct.pack("<%df" % len(self.floats), *self.floats),
            struct.pack("<%dh" % len(self.frame_ints), *self.frame_ints),
            struct.pack("<%df" % len(self.frame_floats), *self.frame_floats),
            struct.pack("<%dh" % len(self.frames), *self.frames),
            struct.pack("<%dH" % len(self.timelines), *self.timelines),
        ]
        offsets, position = [], 0
        for part in parts:
            offsets += [position, len(part)]
            position += len(part)
        return b"".join(parts), offsets

    # ------------------------------------------------------------ document

    def encode(self, doc):
        if string(doc, "version") not in VERSIONS and string(doc, "compatibleVersion") not in VERSIONS:
            raise EncodeError("unsupported version")
        header = copy.deepcopy(doc)
        frame_rate = integer(doc, "frameRate", 24, 0, MAX_COUNT) or 24
        for source, target in zip(array(doc, "armature") or [], array(header, "armature") or []):
            self.armature(source, target, frame_rate)
        body, offsets = self.body()
        header["offset"] = offsets
        text = json.dumps(header, separators=(",", ":")).encode()
        text += b" " * (-len(text) % 4)
        return b"DBDT" + b"\x00\x00\x00\x01" + struct.pack("<I", len(text)) + text + body

    def armature(self, source, target, data_frame_rate):
        self.frame_rate = integer(source, "frameRate", data_frame_rate, 0, MAX_COUNT) or 24
        self.raw_bones = [string(b, "name") for b in array(source, "bone") or []]
        self.slots = [string(s, "name") for s in array(source, "slot") or []]
        self.constraints = set()
        for c in array(source, "ik") or []:
            if string(c, "bone") in self.raw_bones and string(c, "target") in self.raw_bones:
                self.constraints.add(string(c, "name"))
        self.actions = []
        self.meshes = {}  # (skin, slot, name) -> mesh
        shared = []
        for skin_source, skin_target in zip(array(source, "skin") or [], array(target, "skin") or []):
            skin_name = string(skin_source, "name") or "default"
            for slot_source, slot_target in zip(array(skin_source, "slot") or [], array(skin_target, "slot") or []):
                slot_name = string(slot_source, "name")
                for d_source, d_target in zip(array(slot_source, "display") or [], array(slot_target, "display") or []):
                    if not isinstance(d_source, dict) or display_type(d_source) != 2:
                        continue
                    key = (skin_name, slot_name, string(d_source, "name"))
                    if string(d_source, "share"):
                        mesh = {"shared": (string(d_source, "skin", "default") or "default", slot_name,
                                           string(d_source, "share"))}
                        shared.append((mesh, d_target))
                    else:
                        mesh = self.mesh(d_source)
                        self.write_mesh_header(d_target, mesh)
                    self.meshes.setdefault(key, mesh)
        for mesh, d_target in shared:
            source_mesh = self.meshes.get(mesh["shared"])
            if source_mesh is None or "shared" in source_mesh:
                raise EncodeError("shared mesh not found")
            mesh.update(source_mesh)
            del mesh["shared"]
            self.write_mesh_header(d_target, mesh)
        for a_source, a_target in zip(array(source, "animation") or [], array(target, "animation") or []):
            self.animation(a_source, a_target)
        target["frameActions"] = self.actions

    # ------------------------------------------------------------ meshes

    def mesh(self, d):
        vertices = array(d, "vertices") or []
        uvs = array(d, "uvs") or []
        triangles = array(d, "triangles") or []
        count, triangle_count = len(vertices) // 2, len(triangles) // 3
        mesh = {"offset": len(self.ints), "vertex_count": count, "weighted": False}
        self.ints += [count, triangle_count]
        self.push_offset16(self.ints, len(self.floats))
        weight_entry = len(self.ints)
        self.ints.append(-1)
        self.ints += [int(at(triangles, i)) for i in range(len(triangles))]
        self.floats += [f32(at(vertices, i)) for i in range(len(vertices))]
        self.floats += [f32(at(uvs, i)) for i in range(len(uvs))]
        weights = array(d, "weights")
        if not weights:
            return mesh
        slot_pose = array(d, "slotPose")
        pose = tuple(f32(at(slot_pose, i)) for i in range(6)) if slot_pose else (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
        bone_pose = array(d, "bonePose")
        local, inverses, bones = {}, [], []
        for g in range(0, len(bone_pose), 7):
            raw = int(at(bone_pose, g))
            local[raw] = len(inverses)
            inverses.append(invert(tuple(f32(at(bone_pose, g + i)) for i in range(1, 7))))
            bones.append(raw)
        record = len(self.ints)
        self.ints[weight_entry] = record
        self.ints.append(len(bones))
        self.push_offset16(self.ints, len(self.floats))
        self.ints += bones  # binary records name bones by their place in the file's list
        per_vertex, k, pairs = [], 0, 0
        for v in range(count):
            n = int(at(weights, k))
            k += 1
            self.ints.append(n)
            px, py = transform_point(pose, f32(at(vertices, v * 2)), f32(at(vertices, v * 2 + 1)))
            vertex_inverses = []
            for _ in range(n):
                raw, w = int(at(weights, k)), f32(at(weights, k + 1))
                k += 2
                self.ints.append(local[raw])
                lx, ly = transform_point(inverses[local[raw]], px, py)
                self.floats += [w, lx, ly]
                vertex_inverses.append(inverses[local[raw]])
                pairs += 1
            per_vertex.append(vertex_inverses)
        mesh.update(weighted=True, pairs=pairs, slot_pose=pose, per_vertex=per_vertex)
        return mesh

    @staticmethod
    def write_mesh_header(d, mesh):
        for key in ("vertices", "uvs", "triangles", "weights", "slotPose", "bonePose", "share", "skin"):
            d.pop(key, None)
        d["offset"] = mesh["offset"]

    # ------------------------------------------------------------ animations

    def animation(self, source, target):
        self.frame_count = max(integer(source, "duration", 1, 0, MAX_COUNT), 1)
        self.frame_int_offset = len(self.frame_ints)
        self.frame_float_offset = len(self.frame_floats)
        self.frame_offset = len(self.frames)
        self.action_frames = {}
        self.collect_actions(array(source, "frame"), None, None)
        bone_map, slot_map, constraint_map = {}, {}, {}
        result = {"offset": [self.frame_int_offset, self.frame_float_offset, self.frame_offset]}

        z_order = dictionary(source, "zOrder")
        if z_order is not None:
            header = self.timeline(z_order, array(z_order, "frame"), 0, 0, self.z_order_frame)
            if header is not None:
                result["zOrder"] = header

        bone_kinds = (("translateFrame", BONE_TRANSLATE, 2, self.translate_frame),
                      ("rotateFrame", BONE_ROTATE, 2, self.rotate_frame),
                      ("scaleFrame", BONE_SCALE, 2, self.scale_frame),
                      ("frame", BONE_ALL, 6, self.bone_all_frame))
        for bone in array(source, "bone") or []:
            name = string(bone, "name")
            if name not in self.raw_bones:
                continue
            for key, kind, values, writer in bone_kinds:
                frames = array(bone, key)
                if frames is None:
                    continue
                if kind == BONE_ALL:
                    self.collect_actions(frames, name, None)
                header = self.timeline(bone, frames, values, self.float_offset(), writer)
                if header is not None:
                    bone_map.setdefault(name, []).extend([kind, header])

        for slot in array(source, "slot") or []:
            name = string(slot, "name")
            if name not in self.slots:
                continue
            display_frames, color_frames = array(slot, "displayFrame"), array(slot, "colorFrame")
            if display_frames is None and color_frames is None:
                display_frames = color_frames = array(slot, "frame")
            if display_frames is not None:
                self.collect_actions(display_frames, None, name)
                header = self.timeline(slot, display_frames, 0, 0, self.display_frame)
                if header is not None:
                    slot_map.setdefault(name, []).extend([SLOT_DISPLAY, header])
            if color_frames is not None:
                header = self.timeline(slot, color_frames, 1, self.int_offset(), self.color_frame)
                if header is not None:
                    slot_map.setdefault(name, []).extend([SLOT_COLOR, header])

        for deform in array(source, "ffd") or []:
            skin = string(deform, "skin", "default") or "default"
            slot = string(deform, "slot")
            self.deform_mesh = self.meshes.get((skin, slot, string(deform, "name")))
            frames = array(deform, "frame")
            if self.deform_mesh is None or slot not in self.slots or not frames:
                continue
            mesh = self.deform_mesh
            count = mesh["pairs"] * 2 if mesh["weighted"] else mesh["vertex_count"] * 2
            deform_header = self.int_offset()
            self.push_offset16(self.frame_ints, mesh["offset"])
            self.push16(self.frame_ints, count)
            self.push16(self.frame_ints, count)
            self.push16(self.frame_ints, 0)
            self.push_offset16(self.frame_ints, self.float_offset())
            header = self.timeline(deform, frames, deform_header, self.float_offset(), self.deform_frame)
            slot_map.setdefault(slot, []).extend([SLOT_DEFORM, header])

        for constraint in array(source, "ik") or []:
            name = string(constraint, "name")
            if name not in self.constraints:
                continue
            header = self.timeline(constraint, array(constraint, "frame"), 2, self.int_offset(), self.ik_frame)
            if header is not None:
                constraint_map.setdefault(name, []).extend([IK, header])

        if self.action_frames:
            self.action_frames.setdefault(0, [])
            header = len(self.timelines)
            positions = sorted(self.action_frames)
            self.timelines += [100, 0, len(positions), 0, 0] + [0] * len(positions)
            for i, position in enumerate(positions):
                self.timelines[header + 5 + i] = len(self.frames) - self.frame_offset
                indices = self.action_frames[position]
                self.frames += [position, len(indices)] + indices
            result["action"] = header

        for key in ("frame", "zOrder", "bone", "slot", "ffd", "ik"):
            target.pop(key, None)
        target.update(result)
        if bone_map:
            target["bone"] = bone_map
        if slot_map:
            target["slot"] = slot_map
        if constraint_map:
            target["constraint"] = constraint_map

    def float_offset(self):
        return len(self.frame_floats) - self.frame_float_offset

    def int_offset(self):
        return len(self.frame_ints) - self.frame_int_offset

    def positions(self, frames):
        """Start frames of the key frames that start within the animation."""
        result, position = [], 0
        for frame in frames:
            if position > self.frame_count:
                break
            result.append(position)
            position += integer(frame, "duration", 1, 0, MAX_COUNT)
        return result

    def timeline(self, owner, frames, value_count, value_offset, writer):
        if not frames:
            return None
        positions = self.positions(frames)
        header = len(self.timelines)
        scale = round_half_up(f32(number(owner, "scale", 1.0)) * 100.0)
        offset = round_half_up(f32(number(owner, "offset", 0.0)) * 100.0)
        self.timelines += [scale, offset, len(positions), value_count, value_offset] + [0] * len(positions)
        self.first_rotation = True
        for i, position in enumerate(positions):
            self.timelines[header + 5 + i] = len(self.frames) - self.frame_offset
            end = positions[i + 1] if i + 1 < len(positions) else self.frame_count
            writer(frames[i], position, end - position)
        return header

    # ------------------------------------------------------------ key frames

    def tween_frame(self, frame, position, span):
        self.frames.append(position)
        curve = array(frame, "curve")
        easing = frame.get("tweenEasing") if isinstance(frame, dict) else None
        if span > 0 and curve is not None and len(curve) >= 4:
            pieces = curve_pieces([at(curve, i) for i in range(len(curve))])
            samples = span + 1
            self.frames += [2, samples]
            for i in range(samples):
                x = (i + 1) / (samples + 1)
                y, _ = sample_curve(pieces, x, x)
                self.push16(self.frames, int(y * 10000.0))
        elif span > 0 and is_number(easing):
            e = float(easing)
            if e == 0.0:
                self.frames.append(1)
                return
            kind, strength = (3, -e) if e < 0 else (4, e) if e <= 1 else (5, e - 1)
            self.frames += [kind, round_half_up(strength * 100.0)]
        else:
            self.frames.append(0)

    def translate_frame(self, frame, position, span):
        self.tween_frame(frame, position, span)
        self.frame_floats += [f32(number(frame, "x", 0.0)), f32(number(frame, "y", 0.0))]

    def scale_frame(self, frame, position, span):
        self.tween_frame(frame, position, span)
        self.frame_floats += [f32(number(frame, "x", 1.0)), f32(number(frame, "y", 1.0))]

    def rotation(self, raw):
        """Unwrapped against the key frame before, as its clockwise asks."""
        rotation = normalize(raw)
        if not self.first_rotation:
            step = normalize(f32(raw - self.previous_rotation))
            cw = self.previous_clockwise
            if cw > 0:
                step = f32(step + f32(PI_D * float(cw - 1 if step > 0 else cw)))
            elif cw < 0:
                step = f32(step + f32(PI_D * float(cw + 1 if step < 0 else cw)))
            rotation = f32(self.previous_rotation + step)
        self.first_rotation = False
        self.previous_rotation = rotation
        self.frame_floats.append(rotation)

    def rotate_frame(self, frame, position, span):
        self.tween_frame(frame, position, span)
        self.rotation(f32(f32(number(frame, "rotate", 0.0)) * DEG_RAD))
        self.previous_clockwise = integer(frame, "clockwise", 0)
        self.frame_floats.append(normalize(f32(f32(number(frame, "skew", 0.0)) * DEG_RAD)))

    def bone_all_frame(self, frame, position, span):
        self.tween_frame(frame, position, span)
        x, y, rotation, skew, sx, sy = parse_transform(dictionary(frame, "transform") or {})
        self.frame_floats += [x, y]
        self.rotation(rotation)
        self.previous_clockwise = integer(frame, "tweenRotate", 0)
        self.frame_floats += [skew, sx, sy]

    def display_frame(self, frame, position, span):
        index = integer(frame, "displayIndex", 0)
        self.frames += [position, integer(frame, "value", index)]

    def color_frame(self, frame, position, span):
        self.tween_frame(frame, position, span)
        color = dictionary(frame, "value") or dictionary(frame, "color")
        if color is not None:
            record = len(self.ints)
            for i, key in enumerate(("aM", "rM", "gM", "bM", "aO", "rO", "gO", "bO")):
                self.push16(self.ints, round_half_up(f32(number(color, key, 100.0 if i < 4 else 0.0))))
        else:
            if self.default_color is None:
                self.default_color = len(self.ints)
                self.ints += [100, 100, 100, 100, 0, 0, 0, 0]
            record = self.default_color
        self.push_offset16(self.frame_ints, record)

    def deform_frame(self, frame, position, span):
        self.tween_frame(frame, position, span)
        mesh = self.deform_mesh
        offset = integer(frame, "offset", 0)
        given = array(frame, "vertices") or []

        def delta(i):
            return f32(at(given, i - offset)) if 0 <= i - offset < len(given) else 0.0

        if not mesh["weighted"]:
            self.frame_floats += [delta(i) for i in range(mesh["vertex_count"] * 2)]
            return
        for v, inverses in enumerate(mesh["per_vertex"]):
            sx, sy = transform_point(mesh["slot_pose"], delta(v * 2), delta(v * 2 + 1), True)
            for inverse in inverses:
                self.frame_floats += list(transform_point(inverse, sx, sy, True))

    def ik_frame(self, frame, position, span):
        self.tween_frame(frame, position, span)
        self.frame_ints.append(1 if boolean(frame, "bendPositive", True) else 0)
        self.push16(self.frame_ints, round_half_up(f32(number(frame, "weight", 1.0)) * 100.0))

    def z_order_frame(self, frame, position, span):
        self.frames.append(position)
        pairs = array(frame, "zOrder") or []
        if not pairs:
            self.frames.append(0)
            return
        count = len(self.slots)
        order, unchanged, nxt = [-1] * count, [], 0
        for i in range(0, len(pairs), 2):
            slot = int(at(pairs, i))
            target = slot + int(at(pairs, i + 1))
            while nxt < slot:
                unchanged.append(nxt)
                nxt += 1
            order[target] = nxt
            nxt += 1
        unchanged += list(range(nxt, count))
        fill = iter(unchanged)
        order = [next(fill) if entry == -1 else entry for entry in order]
        self.frames += [count] + order

    # ------------------------------------------------------------ actions

    def action_entries(self, entries, default_type, bone, slot):
        result = []
        for entry in entries or []:
            if not isinstance(entry, dict):
                continue
            kind = default_type
            t = entry.get("type")
            if isinstance(t, str):
                kind = {"play": PLAY, "frame": FRAME, "sound": SOUND}.get(t.lower(), kind)
            elif is_number(t) and t in (0, 10, 11):
                kind = int(t)
            if isinstance(entry.get("gotoAndPlay"), str):
                kind, name = PLAY, entry["gotoAndPlay"]
            else:
                name = string(entry, "name")
            action = {"type": kind, "name": name}
            named_bone, named_slot = string(entry, "bone"), string(entry, "slot")
            action_bone = named_bone if named_bone in self.raw_bones else bone
            action_slot = named_slot if named_slot in self.slots else slot
            if action_bone is not None:
                action["bone"] = action_bone
            if action_slot is not None:
                action["slot"] = action_slot
            for key in ("ints", "floats", "strings"):
                if isinstance(entry.get(key), list):
                    action[key] = entry[key]
            result.append(action)
        return result

    def collect_actions(self, frames, bone, slot):
        """Key-frame actions by start frame, appended to the armature's list."""
        for frame, position in zip(frames or [], self.positions(frames or [])):
            actions = self.action_entries(array(frame, "events"), FRAME, bone, slot)
            for key, kind in (("event", FRAME), ("sound", SOUND), ("action", PLAY)):
                if isinstance(frame.get(key), str):
                    action = {"type": kind, "name": frame[key]}
                    if bone is not None:
                        action["bone"] = bone
                    if slot is not None:
                        action["slot"] = slot
                    actions.append(action)
            actions += self.action_entries(array(frame, "actions"), PLAY, bone, slot)
            for action in actions:
                self.action_frames.setdefault(position, []).append(len(self.actions))
                self.actions.append(action)


def encode_file(path):
    with open(path, encoding="utf-8") as f:
        return Encoder().encode(json.load(f))


def main(argv):
    if len(argv) >= 2 and argv[0] == "--check":
        stale = []
        for path in argv[1:]:
            expected = path[: -len(".json")] + ".dbbin"
            with open(expected, "rb") as f:
                if f.read() != encode_file(path):
                    stale.append(expected)
        for path in stale:
            print("differs from a fresh encoding: " + path)
        return 1 if stale else 0
    if len(argv) != 2:
        print(__doc__)
        return 2
    with open(argv[1], "wb") as f:
        f.write(encode_file(argv[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
