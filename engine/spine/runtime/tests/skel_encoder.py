#!/usr/bin/env python3
"""Writes Spine 3.8 skeleton JSON as the binary (.skel) format, field by field
from the format's layout (big-endian, varints, string table, nonessential
data included), so both readers can be checked against each other.

    python3 skel_encoder.py IN.json OUT.skel
    python3 skel_encoder.py [--check]     every fixture with a .skel beside it
"""
import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
ENCODED = ["full", "modes", "chain", "ik", "f1", "f2", "f3", "guard", "ikmore", "transform", "path", "layers"]

TRANSFORM_MODES = ["normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"]
BLEND_MODES = ["normal", "additive", "multiply", "screen"]
POSITION_MODES = ["fixed", "percent"]
SPACING_MODES = ["length", "fixed", "percent"]
ROTATE_MODES = ["tangent", "chain", "chainScale"]
KIND_COLORS = {"boundingbox": "60f000ff", "path": "ff7f00ff", "point": "f1f100ff", "clipping": "ce3a3aff"}


def mode_index(names, value, default):
    if value is None:
        return default
    lowered = [n.lower() for n in names]
    return lowered.index(value.lower())


def color_int(text, default="ffffffff"):
    text = text if text is not None else default
    if len(text) == 6:
        text += "ff"
    return int(text, 16)


class Writer:
    def __init__(self):
        self.out = bytearray()
        self.strings = []

    def byte(self, v):
        self.out.append(v & 0xFF)

    def boolean(self, v):
        self.byte(1 if v else 0)

    def short(self, v):
        self.out += struct.pack(">H", v)

    def int(self, v):
        self.out += struct.pack(">I", v & 0xFFFFFFFF)

    def float(self, v):
        self.out += struct.pack(">f", v)

    def varint(self, v, optimize_positive=True):
        if not optimize_positive:
            v = ((v << 1) ^ (v >> 31)) & 0xFFFFFFFF
        v &= 0xFFFFFFFF
        while True:
            if v < 0x80:
                self.byte(v)
                return
            self.byte((v & 0x7F) | 0x80)
            v >>= 7

    def string(self, s):
        if s is None:
            self.varint(0)
            return
        data = s.encode("utf-8")
        self.varint(len(data) + 1)
        self.out += data

    def ref(self, s):
        if s is None:
            self.varint(0)
            return
        if s not in self.strings:
            self.strings.append(s)
        self.varint(self.strings.index(s) + 1)


def encode(sk):
    body = Writer()  # everything after the string table
    bones = [b["name"] for b in sk.get("bones", [])]
    slots = [s["name"] for s in sk.get("slots", [])]
    iks = [c["name"] for c in sk.get("ik", [])]
    transforms = [c["name"] for c in sk.get("transform", [])]
    paths = [c["name"] for c in sk.get("path", [])]
    events = sk.get("events", {})
    event_names = list(events)
    skins = sk.get("skins", [])
    skins_in_order = [s for s in skins if s["name"] == "default"] + [s for s in skins if s["name"] != "default"]
    path_constraints = {c["name"]: c for c in sk.get("path", [])}

    w = body
    w.varint(len(bones))
    for i, b in enumerate(sk.get("bones", [])):
        w.string(b["name"])
        if i > 0:
            w.varint(bones.index(b["parent"]))
        for key, default in (("rotation", 0), ("x", 0), ("y", 0), ("scaleX", 1), ("scaleY", 1), ("shearX", 0),
                             ("shearY", 0), ("length", 0)):
            w.float(b.get(key, default))
        w.varint(mode_index(TRANSFORM_MODES, b.get("transform"), 0))
        w.boolean(b.get("skin", False))
        w.int(color_int(b.get("color"), "989898ff"))

    w.varint(len(slots))
    for s in sk.get("slots", []):
        w.string(s["name"])
        w.varint(bones.index(s["bone"]))
        w.int(color_int(s.get("color")))
        dark = s.get("dark")
        w.int(0xFFFFFFFF if dark is None else int(dark[:6], 16))
        w.ref(s.get("attachment"))
        w.varint(mode_index(BLEND_MODES, s.get("blend"), 0))

    w.varint(len(iks))
    for c in sk.get("ik", []):
        w.string(c["name"])
        w.varint(c.get("order", 0))
        w.boolean(c.get("skin", False))
        w.varint(len(c["bones"]))
        for b in c["bones"]:
            w.varint(bones.index(b))
        w.varint(bones.index(c["target"]))
        w.float(c.get("mix", 1))
        w.float(c.get("softness", 0))
        w.byte(1 if c.get("bendPositive", True) else 0xFF)
        w.boolean(c.get("compress", False))
        w.boolean(c.get("stretch", False))
        w.boolean(c.get("uniform", False))

    w.varint(len(transforms))
    for c in sk.get("transform", []):
        w.string(c["name"])
        w.varint(c.get("order", 0))
        w.boolean(c.get("skin", False))
        w.varint(len(c["bones"]))
        for b in c["bones"]:
            w.varint(bones.index(b))
        w.varint(bones.index(c["target"]))
        w.boolean(c.get("local", False))
        w.boolean(c.get("relative", False))
        for key, default in (("rotation", 0), ("x", 0), ("y", 0), ("scaleX", 0), ("scaleY", 0), ("shearY", 0),
                             ("rotateMix", 1), ("translateMix", 1), ("scaleMix", 1), ("shearMix", 1)):
            w.float(c.get(key, default))

    w.varint(len(paths))
    for c in sk.get("path", []):
        w.string(c["name"])
        w.varint(c.get("order", 0))
        w.boolean(c.get("skin", False))
        w.varint(len(c["bones"]))
        for b in c["bones"]:
            w.varint(bones.index(b))
        w.varint(slots.index(c["target"]))
        w.varint(mode_index(POSITION_MODES, c.get("positionMode"), 1))
        w.varint(mode_index(SPACING_MODES, c.get("spacingMode"), 0))
        w.varint(mode_index(ROTATE_MODES, c.get("rotateMode"), 0))
        for key, default in (("rotation", 0), ("position", 0), ("spacing", 0), ("rotateMix", 1),
                             ("translateMix", 1)):
            w.float(c.get(key, default))

    def vertices(attachment, vertex_count):
        values = attachment["vertices"]
        if len(values) == vertex_count * 2:
            w.boolean(False)
            for v in values:
                w.float(v)
            return
        w.boolean(True)
        i = 0
        for _ in range(vertex_count):
            n = int(values[i])
            i += 1
            w.varint(n)
            for _ in range(n):
                w.varint(int(values[i]))
                w.float(values[i + 1])
                w.float(values[i + 2])
                w.float(values[i + 3])
                i += 4

    def attachment(key, a):
        kind = a.get("type", "region")
        w.ref(a.get("name", key))
        if kind == "region":
            w.byte(0)
            w.ref(a.get("path"))
            for k, d in (("rotation", 0), ("x", 0), ("y", 0), ("scaleX", 1), ("scaleY", 1), ("width", 32),
                         ("height", 32)):
                w.float(a.get(k, d))
            w.int(color_int(a.get("color")))
        elif kind == "boundingbox":
            w.byte(1)
            w.varint(a["vertexCount"])
            vertices(a, a["vertexCount"])
            w.int(color_int(a.get("color"), KIND_COLORS[kind]))
        elif kind == "mesh":
            w.byte(2)
            w.ref(a.get("path"))
            w.int(color_int(a.get("color")))
            n = len(a["uvs"]) // 2
            w.varint(n)
            for v in a["uvs"]:
                w.float(v)
            w.varint(len(a["triangles"]))
            for t in a["triangles"]:
                w.short(t)
            vertices(a, n)
            w.varint(a.get("hull", 0))
            edges = a.get("edges", [])
            w.varint(len(edges))
            for e in edges:
                w.short(e)
            w.float(a.get("width", 0))
            w.float(a.get("height", 0))
        elif kind == "linkedmesh":
            w.byte(3)
            w.ref(a.get("path"))
            w.int(color_int(a.get("color")))
            w.ref(a.get("skin"))
            w.ref(a["parent"])
            w.boolean(a.get("deform", True))
            w.float(a.get("width", 0))
            w.float(a.get("height", 0))
        elif kind == "path":
            w.byte(4)
            w.boolean(a.get("closed", False))
            w.boolean(a.get("constantSpeed", True))
            w.varint(a["vertexCount"])
            vertices(a, a["vertexCount"])
            for v in a.get("lengths", []):
                w.float(v)
            w.int(color_int(a.get("color"), KIND_COLORS[kind]))
        elif kind == "point":
            w.byte(5)
            w.float(a.get("rotation", 0))
            w.float(a.get("x", 0))
            w.float(a.get("y", 0))
            w.int(color_int(a.get("color"), KIND_COLORS[kind]))
        elif kind == "clipping":
            w.byte(6)
            w.varint(slots.index(a["end"]))
            w.varint(a["vertexCount"])
            vertices(a, a["vertexCount"])
            w.int(color_int(a.get("color"), KIND_COLORS[kind]))
        else:
            raise ValueError("unknown attachment type " + kind)

    def skin_slots(skin):
        entries = skin.get("attachments", {})
        w.varint(len(entries))
        for slot_name, attachments in entries.items():
            w.varint(slots.index(slot_name))
            w.varint(len(attachments))
            for key, a in attachments.items():
                w.ref(key)
                attachment(key, a)

    default = [s for s in skins if s["name"] == "default"]
    if default:
        skin_slots(default[0])
    else:
        w.varint(0)
    others = [s for s in skins if s["name"] != "default"]
    w.varint(len(others))
    for skin in others:
        w.ref(skin["name"])
        for key, names in (("bones", bones), ("ik", iks), ("transform", transforms), ("path", paths)):
            listed = skin.get(key, [])
            w.varint(len(listed))
            for name in listed:
                w.varint(names.index(name))
        skin_slots(skin)

    w.varint(len(event_names))
    for name in event_names:
        e = events[name]
        w.ref(name)
        w.varint(e.get("int", 0), False)
        w.float(e.get("float", 0))
        w.string(e.get("string", ""))
        w.string(e.get("audio"))
        if e.get("audio") is not None:
            w.float(e.get("volume", 1))
            w.float(e.get("balance", 0))

    def curve(key, last):
        if last:
            return
        c = key.get("curve")
        if c is None:
            w.byte(0)
        elif c == "stepped":
            w.byte(1)
        else:
            w.byte(2)
            w.float(c)
            w.float(key.get("c2", 0))
            w.float(key.get("c3", 1))
            w.float(key.get("c4", 1))

    animations = sk.get("animations", {})
    w.varint(len(animations))
    for name, anim in animations.items():
        w.string(name)
        slot_map = anim.get("slots", {})
        w.varint(len(slot_map))
        for slot_name, timelines in slot_map.items():
            w.varint(slots.index(slot_name))
            w.varint(len(timelines))
            for kind, keys in timelines.items():
                w.byte({"attachment": 0, "color": 1, "twoColor": 2}[kind])
                w.varint(len(keys))
                for i, k in enumerate(keys):
                    w.float(k.get("time", 0))
                    if kind == "attachment":
                        w.ref(k.get("name"))
                        continue
                    if kind == "color":
                        w.int(color_int(k.get("color")))
                    else:
                        w.int(color_int(k.get("light")))
                        w.int(int(k.get("dark", "000000")[:6], 16))
                    curve(k, i == len(keys) - 1)
        bone_map = anim.get("bones", {})
        w.varint(len(bone_map))
        for bone_name, timelines in bone_map.items():
            w.varint(bones.index(bone_name))
            w.varint(len(timelines))
            for kind, keys in timelines.items():
                w.byte({"rotate": 0, "translate": 1, "scale": 2, "shear": 3}[kind])
                w.varint(len(keys))
                default = 1 if kind == "scale" else 0
                for i, k in enumerate(keys):
                    w.float(k.get("time", 0))
                    if kind == "rotate":
                        w.float(k.get("angle", 0))
                    else:
                        w.float(k.get("x", default))
                        w.float(k.get("y", default))
                    curve(k, i == len(keys) - 1)
        ik_map = anim.get("ik", {})
        w.varint(len(ik_map))
        for cname, keys in ik_map.items():
            w.varint(iks.index(cname))
            w.varint(len(keys))
            for i, k in enumerate(keys):
                w.float(k.get("time", 0))
                w.float(k.get("mix", 1))
                w.float(k.get("softness", 0))
                w.byte(1 if k.get("bendPositive", True) else 0xFF)
                w.boolean(k.get("compress", False))
                w.boolean(k.get("stretch", False))
                curve(k, i == len(keys) - 1)
        tc_map = anim.get("transform", {})
        w.varint(len(tc_map))
        for cname, keys in tc_map.items():
            w.varint(transforms.index(cname))
            w.varint(len(keys))
            for i, k in enumerate(keys):
                w.float(k.get("time", 0))
                for key in ("rotateMix", "translateMix", "scaleMix", "shearMix"):
                    w.float(k.get(key, 1))
                curve(k, i == len(keys) - 1)
        path_map = anim.get("path", anim.get("paths", {}))
        w.varint(len(path_map))
        for cname, timelines in path_map.items():
            w.varint(paths.index(cname))
            w.varint(len(timelines))
            for kind, keys in timelines.items():
                w.byte({"position": 0, "spacing": 1, "mix": 2}[kind])
                w.varint(len(keys))
                for i, k in enumerate(keys):
                    w.float(k.get("time", 0))
                    if kind == "mix":
                        w.float(k.get("rotateMix", 1))
                        w.float(k.get("translateMix", 1))
                    else:
                        w.float(k.get(kind, 0))
                    curve(k, i == len(keys) - 1)
        deform_map = anim.get("deform", {})
        w.varint(len(deform_map))
        for skin_name, slot_map in deform_map.items():
            w.varint([s["name"] for s in skins_in_order].index(skin_name))
            w.varint(len(slot_map))
            for slot_name, attachments in slot_map.items():
                w.varint(slots.index(slot_name))
                w.varint(len(attachments))
                for key, keys in attachments.items():
                    w.ref(key)
                    w.varint(len(keys))
                    for i, k in enumerate(keys):
                        w.float(k.get("time", 0))
                        values = k.get("vertices")
                        if not values:
                            w.varint(0)
                        else:
                            w.varint(len(values))
                            w.varint(k.get("offset", 0))
                            for v in values:
                                w.float(v)
                        curve(k, i == len(keys) - 1)
        draw_order = anim.get("drawOrder", anim.get("draworder", []))
        w.varint(len(draw_order))
        for k in draw_order:
            w.float(k.get("time", 0))
            offsets = k.get("offsets", [])
            w.varint(len(offsets))
            for o in offsets:
                w.varint(slots.index(o["slot"]))
                w.varint(o.get("offset", 0))
        event_keys = anim.get("events", [])
        w.varint(len(event_keys))
        for k in event_keys:
            e = events[k["name"]]
            w.float(k.get("time", 0))
            w.varint(event_names.index(k["name"]))
            w.varint(k.get("int", e.get("int", 0)), False)
            w.float(k.get("float", e.get("float", 0)))
            w.boolean("string" in k)
            if "string" in k:
                w.string(k["string"])
            if e.get("audio") is not None:
                w.float(k.get("volume", 1))
                w.float(k.get("balance", 0))
    assert all(name in path_constraints for name in paths)

    head = Writer()
    skeleton = sk.get("skeleton", {})
    head.string(skeleton.get("hash"))
    head.string(skeleton.get("spine"))
    for key in ("x", "y", "width", "height"):
        head.float(skeleton.get(key, 0))
    head.boolean(True)
    head.float(skeleton.get("fps", 30))
    head.string(skeleton.get("images"))
    head.string(skeleton.get("audio"))
    head.varint(len(body.strings))
    for s in body.strings:
        head.string(s)
    return bytes(head.out + body.out)


def main(argv):
    if len(argv) == 2 and not argv[0].startswith("--"):
        with open(argv[0]) as f:
            data = encode(json.load(f))
        with open(argv[1], "wb") as f:
            f.write(data)
        return 0
    check = "--check" in argv
    stale = []
    for name in ENCODED:
        with open(os.path.join(FIXTURES, name + ".json")) as f:
            data = encode(json.load(f))
        path = os.path.join(FIXTURES, name + ".skel")
        if check:
            with open(path, "rb") as f:
                if f.read() != data:
                    stale.append(path)
        else:
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        print("out of date: " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
