#!/usr/bin/env python3
"""Expected poses of hand-made skeletons under animation, constraints and the
animation state, computed from the format's pose math (curves sampled at ten
points, timelines with alpha, blend and direction, IK, transform and path
constraints, the update cache, track mixing with timeline modes), written
independently of the C++ runtime in double precision. Also the expected
cover of the clipping table.

Writes fixtures/animation.expected and fixtures/clipping.expected: the
scripted steps of each case with the expected values after them, which the
C++ tests replay; --check compares instead.

    python3 anim_reference.py [--check]
"""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
EPS = 1e-5


def cosd(d):
    return math.cos(math.radians(d))


def sind(d):
    return math.sin(math.radians(d))


def atan2d(y, x):
    return math.degrees(math.atan2(y, x))


def wrap_degrees(d):
    """[-180, 180), rounding 180 down, as the format's runtimes do."""
    return d - 360.0 * (16384 - math.trunc(16384.499999999996 - d / 360.0))


def wrap_pi(r):
    if r > math.pi:
        return r - 2 * math.pi
    if r < -math.pi:
        return r + 2 * math.pi
    return r


def sign(v):
    return 1.0 if v > 0 else (-1.0 if v < 0 else 0.0)


MODES = ["normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"]

# ----------------------------------------------------------------------------------------------
# Skeleton


class Bone:
    def __init__(self, data, index, skeleton):
        self.name = data["name"]
        self.index = index
        self.skeleton = skeleton
        self.parent = None
        self.children = []
        self.length = data.get("length", 0.0)
        self.setup = [data.get(k, d) for k, d in
                      (("x", 0.0), ("y", 0.0), ("rotation", 0.0), ("scaleX", 1.0), ("scaleY", 1.0),
                       ("shearX", 0.0), ("shearY", 0.0))]
        self.mode = data.get("transform", "normal")
        self.local = list(self.setup)
        self.applied = list(self.setup)
        self.applied_valid = True
        self.a, self.b, self.c, self.d, self.wx, self.wy = 1.0, 0.0, 0.0, 1.0, 0.0, 0.0
        self.sorted = False
        self.active = True

    def update(self):
        self.update_world(*self.local)

    def update_world(self, x, y, rot, sx, sy, shx, shy):
        """World transform from pose values (which become the applied pose)."""
        self.applied = [x, y, rot, sx, sy, shx, shy]
        self.applied_valid = True
        sk = self.skeleton
        SX, SY = sk.scale_x, sk.scale_y
        la, lb = cosd(rot + shx) * sx, cosd(rot + 90 + shy) * sy
        lc, ld = sind(rot + shx) * sx, sind(rot + 90 + shy) * sy
        p = self.parent
        if p is None:
            self.a, self.b, self.c, self.d = la * SX, lb * SX, lc * SY, ld * SY
            self.wx, self.wy = x * SX + sk.x, y * SY + sk.y
            return
        pa, pb, pc, pd = p.a, p.b, p.c, p.d
        self.wx = pa * x + pb * y + p.wx
        self.wy = pc * x + pd * y + p.wy
        mode = self.mode
        if mode == "normal":
            self.a, self.b = pa * la + pb * lc, pa * lb + pb * ld
            self.c, self.d = pc * la + pd * lc, pc * lb + pd * ld
            return
        if mode == "onlyTranslation":
            a, b, c, d = la, lb, lc, ld
        elif mode == "noRotationOrReflection":
            s = pa * pa + pc * pc
            if s > 1e-4:
                s = abs(pa * pd - pb * pc) / s
                pa /= SX
                pc /= SY
                pb = pc * s
                pd = pa * s
                prx = atan2d(pc, pa)
            else:
                pa = pc = 0.0
                prx = 90 - atan2d(pd, pb)
            rx, ry = rot + shx - prx, rot + shy - prx + 90
            la, lb, lc, ld = cosd(rx) * sx, cosd(ry) * sy, sind(rx) * sx, sind(ry) * sy
            a, b = pa * la - pb * lc, pa * lb - pb * ld
            c, d = pc * la + pd * lc, pc * lb + pd * ld
        else:
            za = (pa * cosd(rot) + pb * sind(rot)) / SX
            zc = (pc * cosd(rot) + pd * sind(rot)) / SY
            n = math.hypot(za, zc)
            if n > 1e-5:
                za, zc = za / n, zc / n
            s = math.hypot(za, zc)
            if mode == "noScale" and ((pa * pd - pb * pc < 0) != ((SX < 0) != (SY < 0))):
                s = -s
            q = math.pi / 2 + math.atan2(zc, za)
            zb, zd = math.cos(q) * s, math.sin(q) * s
            la, lb = cosd(shx) * sx, cosd(90 + shy) * sy
            lc, ld = sind(shx) * sx, sind(90 + shy) * sy
            a, b = za * la + zb * lc, za * lb + zb * ld
            c, d = zc * la + zd * lc, zc * lb + zd * ld
        self.a, self.b, self.c, self.d = a * SX, b * SX, c * SY, d * SY

    def update_applied(self):
        """The applied pose recovered from the world transform."""
        self.applied_valid = True
        p = self.parent
        if p is None:
            self.applied = [self.wx, self.wy, atan2d(self.c, self.a), math.hypot(self.a, self.c),
                            math.hypot(self.b, self.d), 0.0,
                            atan2d(self.a * self.b + self.c * self.d, self.a * self.d - self.b * self.c)]
            return
        det = p.a * p.d - p.b * p.c
        pid = 1 / det if det != 0 else 0.0
        dx, dy = self.wx - p.wx, self.wy - p.wy
        ax = (dx * p.d - dy * p.b) * pid
        ay = (dy * p.a - dx * p.c) * pid
        ra = pid * (p.d * self.a - p.b * self.c)
        rb = pid * (p.d * self.b - p.b * self.d)
        rc = pid * (p.a * self.c - p.c * self.a)
        rd = pid * (p.a * self.d - p.c * self.b)
        asx = math.hypot(ra, rc)
        if asx > 1e-4:
            det = ra * rd - rb * rc
            asy = det / asx
            ashy = atan2d(ra * rb + rc * rd, det)
            arot = atan2d(rc, ra)
        else:
            asx, asy, ashy = 0.0, math.hypot(rb, rd), 0.0
            arot = 90 - atan2d(rd, rb)
        self.applied = [ax, ay, arot, asx, asy, 0.0, ashy]

    def local_to_world(self, x, y):
        return x * self.a + y * self.b + self.wx, x * self.c + y * self.d + self.wy


class Slot:
    def __init__(self, data, index, skeleton):
        self.name = data["name"]
        self.index = index
        self.bone = skeleton.find_bone(data["bone"])
        self.setup_attachment = data.get("attachment")
        self.attachment = None
        self.skeleton = skeleton

    def reset(self):
        self.attachment = self.skeleton.attachment(self.index, self.setup_attachment)


class Skeleton:
    def __init__(self, data):
        self.data = data
        self.x = self.y = 0.0
        self.scale_x = self.scale_y = 1.0
        self.bones = []
        for i, b in enumerate(data.get("bones", [])):
            bone = Bone(b, i, self)
            if "parent" in b:
                bone.parent = self.find_bone(b["parent"])
                bone.parent.children.append(bone)
            self.bones.append(bone)
        self.skin = {}
        for skin in data.get("skins", []):
            if skin["name"] == "default":
                for slot_name, attachments in skin.get("attachments", {}).items():
                    for key, value in attachments.items():
                        self.skin[(slot_name, key)] = dict(value, name=key)
        self.slots = [Slot(s, i, self) for i, s in enumerate(data.get("slots", []))]
        self.constraints = []
        for kind, items in (("ik", data.get("ik", [])), ("transform", data.get("transform", [])),
                            ("path", data.get("path", []))):
            for i, c in enumerate(items):
                cls = {"ik": IkConstraint, "transform": TransformConstraint, "path": PathConstraint}[kind]
                self.constraints.append(cls(c, i, self))
        self.animations = {name: Animation(name, a, self) for name, a in data.get("animations", {}).items()}
        for slot in self.slots:
            slot.reset()
        self.update_cache()

    def find_bone(self, name):
        return next(b for b in self.bones if b.name == name)

    def find(self, kind, name):
        return next(c for c in self.constraints if c.kind == kind and c.name == name)

    def of_kind(self, kind):
        return [c for c in self.constraints if c.kind == kind]

    def attachment(self, slot_index, name):
        if name is None:
            return None
        return self.skin.get((self.slots[slot_index].name, name))

    # The update cache: constraints by order (IK, transform, path where equal), each after
    # what it reads; bones parents first.
    def update_cache(self):
        self.cache, self.reset = [], []
        for b in self.bones:
            b.sorted, b.active = False, True
        kind_rank = {"ik": 0, "transform": 1, "path": 2}
        for c in sorted(self.constraints, key=lambda c: (c.order, kind_rank[c.kind])):
            c.sort(self)
        for b in self.bones:
            self.sort_bone(b)

    def sort_bone(self, bone):
        if bone.sorted:
            return
        if bone.parent is not None:
            self.sort_bone(bone.parent)
        bone.sorted = True
        self.cache.append(bone)

    def sort_reset(self, bones):
        for b in bones:
            if not b.active:
                continue
            if b.sorted:
                self.sort_reset(b.children)
            b.sorted = False

    def set_to_setup(self):
        for b in self.bones:
            b.local = list(b.setup)
        for c in self.constraints:
            c.reset_values()
        for s in self.slots:
            s.reset()

    def update_world(self):
        for b in self.reset:
            b.applied = list(b.local)
            b.applied_valid = True
        for item in self.cache:
            item.update()


# ----------------------------------------------------------------------------------------------
# Constraints


class IkConstraint:
    kind = "ik"

    def __init__(self, data, index, sk):
        self.name, self.index, self.data = data["name"], index, data
        self.order = data.get("order", 0)
        self.bones = [sk.find_bone(n) for n in data["bones"]]
        self.target = sk.find_bone(data["target"])
        self.uniform = data.get("uniform", False)
        self.reset_values()

    def reset_values(self):
        d = self.data
        self.mix = d.get("mix", 1.0)
        self.softness = d.get("softness", 0.0)
        self.bend = 1 if d.get("bendPositive", True) else -1
        self.compress = d.get("compress", False)
        self.stretch = d.get("stretch", False)

    def setup_values(self):
        d = self.data
        return (d.get("mix", 1.0), d.get("softness", 0.0), 1 if d.get("bendPositive", True) else -1,
                d.get("compress", False), d.get("stretch", False))

    def sort(self, sk):
        sk.sort_bone(self.target)
        parent = self.bones[0]
        sk.sort_bone(parent)
        if len(self.bones) > 1 and self.bones[-1] not in sk.cache:
            sk.reset.append(self.bones[-1])
        sk.cache.append(self)
        sk.sort_reset(parent.children)
        self.bones[-1].sorted = True

    def update(self):
        t = self.target
        if len(self.bones) == 1:
            ik_one(self.bones[0], t.wx, t.wy, self.compress, self.stretch, self.uniform, self.mix)
        else:
            ik_two(self.bones[0], self.bones[1], t.wx, t.wy, self.bend, self.stretch, self.softness, self.mix)


def parent_frame(bone):
    p = bone.parent
    if p is not None:
        return p.a, p.b, p.c, p.d, p.wx, p.wy
    sk = bone.skeleton
    return sk.scale_x, 0.0, 0.0, sk.scale_y, sk.x, sk.y


def ik_one(bone, target_x, target_y, compress, stretch, uniform, alpha):
    if not bone.applied_valid:
        bone.update_applied()
    ax, ay, arot, asx, asy, ashx, ashy = bone.applied
    pa, pb, pc, pd, pwx, pwy = parent_frame(bone)
    rotation_ik = -ashx - arot
    if bone.mode == "onlyTranslation":
        tx, ty = target_x - bone.wx, target_y - bone.wy
    else:
        if bone.mode == "noRotationOrReflection":
            sk = bone.skeleton
            s = pa * pa + pc * pc
            if s > 1e-4:
                s = abs(pa * pd - pb * pc) / s
                sa, sc = pa / sk.scale_x, pc / sk.scale_y
                pb = -sc * s * sk.scale_x
                pd = sa * s * sk.scale_y
                rotation_ik += atan2d(sc, sa)
        x, y = target_x - pwx, target_y - pwy
        d = pa * pd - pb * pc
        tx = (x * pd - y * pb) / d - ax
        ty = (y * pa - x * pc) / d - ay
    rotation_ik += atan2d(ty, tx)
    if asx < 0:
        rotation_ik += 180
    if rotation_ik > 180:
        rotation_ik -= 360
    elif rotation_ik < -180:
        rotation_ik += 360
    sx, sy = asx, asy
    if compress or stretch:
        if bone.mode in ("noScale", "noScaleOrReflection"):
            tx, ty = target_x - bone.wx, target_y - bone.wy
        b = bone.length * sx
        dd = math.hypot(tx, ty)
        # The 1e-4 guard holds for compressing and stretching alike.
        if ((compress and dd < b) or (stretch and dd > b)) and b > 1e-4:
            s = (dd / b - 1) * alpha + 1
            sx *= s
            if uniform:
                sy *= s
    bone.update_world(ax, ay, arot + rotation_ik * alpha, sx, sy, ashx, ashy)


def ik_two(parent, child, target_x, target_y, bend, stretch, softness, alpha):
    if alpha == 0:
        child.update()
        return
    if not parent.applied_valid:
        parent.update_applied()
    if not child.applied_valid:
        child.update_applied()
    px, py, prot, psx, psy = parent.applied[:5]
    sx = psx
    csx = child.applied[3]
    if psx < 0:
        psx, o1, s2 = -psx, 180, -1
    else:
        o1, s2 = 0, 1
    if psy < 0:
        psy, s2 = -psy, -s2
    if csx < 0:
        csx, o2 = -csx, 180
    else:
        o2 = 0
    cx = child.applied[0]
    uniform = abs(psx - psy) <= 1e-4
    if not uniform:
        cy = 0.0
        cwx, cwy = parent.a * cx + parent.wx, parent.c * cx + parent.wy
    else:
        cy = child.applied[1]
        cwx = parent.a * cx + parent.b * cy + parent.wx
        cwy = parent.c * cx + parent.d * cy + parent.wy
    a, b, c, d, gwx, gwy = parent_frame(parent)
    inv = 1 / (a * d - b * c)
    x, y = cwx - gwx, cwy - gwy
    dx = (x * d - y * b) * inv - px
    dy = (y * a - x * c) * inv - py
    l1 = math.hypot(dx, dy)
    l2 = child.length * csx
    if l1 < 1e-4:
        ik_one(parent, target_x, target_y, False, stretch, False, alpha)
        ca = child.applied
        child.update_world(cx, cy, 0, ca[3], ca[4], ca[5], ca[6])
        return
    x, y = target_x - gwx, target_y - gwy
    tx = (x * d - y * b) * inv - px
    ty = (y * a - x * c) * inv - py
    dd = tx * tx + ty * ty
    if softness != 0:
        softness *= psx * (csx + 1) / 2
        td = math.sqrt(dd)
        sd = td - l1 - l2 * psx + softness
        if sd > 0:
            q = min(1.0, sd / (softness * 2)) - 1
            q = (sd - softness * (1 - q * q)) / td
            tx -= q * tx
            ty -= q * ty
            dd = tx * tx + ty * ty
    if uniform:
        l2 *= psx
        cos = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2)
        if cos < -1:
            cos = -1.0
        elif cos > 1:
            cos = 1.0
            if stretch:
                sx *= (math.sqrt(dd) / (l1 + l2) - 1) * alpha + 1
        a2 = math.acos(cos) * bend
        A = l1 + l2 * cos
        B = l2 * math.sin(a2)
        a1 = math.atan2(ty * A - tx * B, tx * A + ty * B)
    else:
        A, B = psx * l2, psy * l2
        aa, bb, ta = A * A, B * B, math.atan2(ty, tx)
        c0 = bb * l1 * l1 + aa * dd - aa * bb
        c1 = -2 * bb * l1
        c2 = bb - aa
        disc = c1 * c1 - 4 * c2 * c0
        solved = False
        if disc >= 0:
            q = math.sqrt(disc)
            if c1 < 0:
                q = -q
            q = -(c1 + q) / 2
            r0, r1 = q / c2, c0 / q
            r = r0 if abs(r0) < abs(r1) else r1
            if r * r <= dd:
                y = math.sqrt(dd - r * r) * bend
                a1 = ta - math.atan2(y, r)
                a2 = math.atan2(y / psy, (r - l1) / psx)
                solved = True
        if not solved:
            min_angle, min_x, min_y = math.pi, l1 - A, 0.0
            min_dist = min_x * min_x
            max_angle, max_x, max_y = 0.0, l1 + A, 0.0
            max_dist = max_x * max_x
            c = -A * l1 / (aa - bb)
            if -1 <= c <= 1:
                c = math.acos(c)
                x, y = A * math.cos(c) + l1, B * math.sin(c)
                dist = x * x + y * y
                if dist < min_dist:
                    min_angle, min_dist, min_x, min_y = c, dist, x, y
                if dist > max_dist:
                    max_angle, max_dist, max_x, max_y = c, dist, x, y
            if dd <= (min_dist + max_dist) / 2:
                a1 = ta - math.atan2(min_y * bend, min_x)
                a2 = min_angle * bend
            else:
                a1 = ta - math.atan2(max_y * bend, max_x)
                a2 = max_angle * bend
    os_ = math.atan2(cy, cx) * s2
    a1 = math.degrees(a1 - os_) + o1 - prot
    a1 = a1 - 360 if a1 > 180 else (a1 + 360 if a1 < -180 else a1)
    parent.update_world(px, py, prot + a1 * alpha, sx, parent.applied[4], 0, 0)
    ca = child.applied
    a2 = (math.degrees(a2 + os_) - ca[5]) * s2 + o2 - ca[2]
    a2 = a2 - 360 if a2 > 180 else (a2 + 360 if a2 < -180 else a2)
    child.update_world(cx, cy, ca[2] + a2 * alpha, ca[3], ca[4], ca[5], ca[6])


class TransformConstraint:
    kind = "transform"
    MIXES = ("rotateMix", "translateMix", "scaleMix", "shearMix")

    def __init__(self, data, index, sk):
        self.name, self.index, self.data = data["name"], index, data
        self.order = data.get("order", 0)
        self.bones = [sk.find_bone(n) for n in data["bones"]]
        self.target = sk.find_bone(data["target"])
        self.local = data.get("local", False)
        self.relative = data.get("relative", False)
        self.off = [data.get(k, 0.0) for k in ("rotation", "x", "y", "scaleX", "scaleY", "shearY")]
        self.reset_values()

    def setup_values(self):
        return [self.data.get(k, 1.0) for k in self.MIXES]

    def reset_values(self):
        self.mixes = self.setup_values()

    def sort(self, sk):
        sk.sort_bone(self.target)
        if self.local:
            for b in self.bones:
                if b.parent is not None:
                    sk.sort_bone(b.parent)
                if b not in sk.cache:
                    sk.reset.append(b)
        else:
            for b in self.bones:
                sk.sort_bone(b)
        sk.cache.append(self)
        for b in self.bones:
            sk.sort_reset(b.children)
        for b in self.bones:
            b.sorted = True

    def update(self):
        if self.local:
            self.relative_local() if self.relative else self.absolute_local()
        else:
            self.relative_world() if self.relative else self.absolute_world()

    @staticmethod
    def rotate(bone, r):
        cos, sin = math.cos(r), math.sin(r)
        a, b, c, d = bone.a, bone.b, bone.c, bone.d
        bone.a, bone.b, bone.c, bone.d = cos * a - sin * c, cos * b - sin * d, sin * a + cos * c, sin * b + cos * d

    def reflect(self):
        t = self.target
        return 1.0 if t.a * t.d - t.b * t.c > 0 else -1.0

    def absolute_world(self):
        mr, mt, ms, mh = self.mixes
        t = self.target
        orot, ox, oy, osx, osy, oshy = self.off
        off_r = math.radians(orot) * self.reflect()
        off_sh = math.radians(oshy) * self.reflect()
        for bone in self.bones:
            if mr != 0:
                r = math.atan2(t.c, t.a) - math.atan2(bone.c, bone.a) + off_r
                self.rotate(bone, wrap_pi(r) * mr)
            if mt != 0:
                tx, ty = t.local_to_world(ox, oy)
                bone.wx += (tx - bone.wx) * mt
                bone.wy += (ty - bone.wy) * mt
            if ms > 0:
                s = math.hypot(bone.a, bone.c)
                if s > 1e-5:
                    k = (s + (math.hypot(t.a, t.c) - s + osx) * ms) / s
                    bone.a, bone.c = bone.a * k, bone.c * k
                s = math.hypot(bone.b, bone.d)
                if s > 1e-5:
                    k = (s + (math.hypot(t.b, t.d) - s + osy) * ms) / s
                    bone.b, bone.d = bone.b * k, bone.d * k
            if mh > 0:
                by = math.atan2(bone.d, bone.b)
                r = math.atan2(t.d, t.b) - math.atan2(t.c, t.a) - (by - math.atan2(bone.c, bone.a))
                r = by + (wrap_pi(r) + off_sh) * mh
                s = math.hypot(bone.b, bone.d)
                bone.b, bone.d = math.cos(r) * s, math.sin(r) * s
            if mr != 0 or mt != 0 or ms > 0 or mh > 0:
                bone.applied_valid = False

    def relative_world(self):
        mr, mt, ms, mh = self.mixes
        t = self.target
        orot, ox, oy, osx, osy, oshy = self.off
        off_r = math.radians(orot) * self.reflect()
        off_sh = math.radians(oshy) * self.reflect()
        for bone in self.bones:
            if mr != 0:
                self.rotate(bone, wrap_pi(math.atan2(t.c, t.a) + off_r) * mr)
            if mt != 0:
                tx, ty = t.local_to_world(ox, oy)
                bone.wx += tx * mt
                bone.wy += ty * mt
            if ms > 0:
                k = (math.hypot(t.a, t.c) - 1 + osx) * ms + 1
                bone.a, bone.c = bone.a * k, bone.c * k
                k = (math.hypot(t.b, t.d) - 1 + osy) * ms + 1
                bone.b, bone.d = bone.b * k, bone.d * k
            if mh > 0:
                r = wrap_pi(math.atan2(t.d, t.b) - math.atan2(t.c, t.a))
                by = math.atan2(bone.d, bone.b)
                r = by + (r - math.pi / 2 + off_sh) * mh
                s = math.hypot(bone.b, bone.d)
                bone.b, bone.d = math.cos(r) * s, math.sin(r) * s
            if mr != 0 or mt != 0 or ms > 0 or mh > 0:
                bone.applied_valid = False

    def absolute_local(self):
        mr, mt, ms, mh = self.mixes
        t = self.target
        if not t.applied_valid:
            t.update_applied()
        orot, ox, oy, osx, osy, oshy = self.off
        for bone in self.bones:
            if not bone.applied_valid:
                bone.update_applied()
            x, y, rot, sx, sy, shx, shy = bone.applied
            if mr != 0:
                rot += wrap_degrees(t.applied[2] - rot + orot) * mr
            if mt != 0:
                x += (t.applied[0] - x + ox) * mt
                y += (t.applied[1] - y + oy) * mt
            # The scale divides by the bone's own scale, as the format's runtimes have it.
            if ms != 0:
                if sx > 1e-5:
                    sx = (sx + (t.applied[3] - sx + osx) * ms) / sx
                if sy > 1e-5:
                    sy = (sy + (t.applied[4] - sy + osy) * ms) / sy
            # The shear goes into the local pose; the world keeps the applied shear.
            if mh != 0:
                bone.local[6] += wrap_degrees(t.applied[6] - shy + oshy) * mh
            bone.update_world(x, y, rot, sx, sy, shx, shy)

    def relative_local(self):
        mr, mt, ms, mh = self.mixes
        t = self.target
        if not t.applied_valid:
            t.update_applied()
        orot, ox, oy, osx, osy, oshy = self.off
        for bone in self.bones:
            if not bone.applied_valid:
                bone.update_applied()
            x, y, rot, sx, sy, shx, shy = bone.applied
            if mr != 0:
                rot += (t.applied[2] + orot) * mr
            if mt != 0:
                x += (t.applied[0] + ox) * mt
                y += (t.applied[1] + oy) * mt
            if ms != 0:
                if sx > 1e-5:
                    sx *= (t.applied[3] - 1 + osx) * ms + 1
                if sy > 1e-5:
                    sy *= (t.applied[4] - 1 + osy) * ms + 1
            if mh != 0:
                shy += (t.applied[6] + oshy) * mh
            bone.update_world(x, y, rot, sx, sy, shx, shy)


def bezier(p, t):
    """Point of the cubic p = (x1, y1, cx1, cy1, cx2, cy2, x2, y2) at t."""
    u = 1 - t
    w = (u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t)
    return (sum(w[k] * p[2 * k] for k in range(4)), sum(w[k] * p[2 * k + 1] for k in range(4)))


def chord_lengths(p, n):
    """Cumulative lengths of n equal-parameter chords of the cubic."""
    out, total, prev = [], 0.0, bezier(p, 0)
    for k in range(1, n + 1):
        pt = bezier(p, k / n)
        total += math.hypot(pt[0] - prev[0], pt[1] - prev[1])
        out.append(total)
        prev = pt
    return out


def span(cumulative, p):
    """(index, fraction) of the first span whose end is at or past p."""
    i = 0
    while i + 1 < len(cumulative) and p > cumulative[i]:
        i += 1
    start = cumulative[i - 1] if i > 0 else 0.0
    end = cumulative[i]
    return i, ((p - start) / (end - start) if end > start else 0.0)


def curve_position(p, t, tangents):
    """Point at parameter t and, with tangents, the direction from the second de Casteljau level
    point towards it (at the very start, the first handle's direction)."""
    x1, y1, cx1, cy1 = p[0], p[1], p[2], p[3]
    if t < EPS:
        return [x1, y1, math.atan2(cy1 - y1, cx1 - x1)]
    x, y = bezier(p, t)
    if not tangents:
        return [x, y, 0.0]
    if t < 0.001:
        return [x, y, math.atan2(cy1 - y1, cx1 - x1)]
    u = 1 - t
    qx = p[0] * u * u + p[2] * 2 * u * t + p[4] * t * t
    qy = p[1] * u * u + p[3] * 2 * u * t + p[5] * t * t
    return [x, y, math.atan2(y - qy, x - qx)]


class PathConstraint:
    kind = "path"

    def __init__(self, data, index, sk):
        self.name, self.index, self.data = data["name"], index, dict(data)
        self.order = data.get("order", 0)
        self.bones = [sk.find_bone(n) for n in data["bones"]]
        self.slot = next(s for s in sk.slots if s.name == data["target"])
        self.skeleton = sk
        self.reset_values()

    def setup_values(self):
        d = self.data
        return [d.get("position", 0.0), d.get("spacing", 0.0), d.get("rotateMix", 1.0), d.get("translateMix", 1.0)]

    def reset_values(self):
        self.position, self.spacing, self.rotate_mix, self.translate_mix = self.setup_values()

    def sort(self, sk):
        sk.sort_bone(self.slot.bone)  # the path is unweighted: its slot's bone
        for b in self.bones:
            sk.sort_bone(b)
        sk.cache.append(self)
        for b in self.bones:
            sk.sort_reset(b.children)
        for b in self.bones:
            b.sorted = True

    def path_world(self, path):
        bone = self.slot.bone
        v = path["vertices"]
        return [c for i in range(0, len(v), 2) for c in bone.local_to_world(v[i], v[i + 1])]

    def update(self):
        path = self.slot.attachment
        if path is None or path.get("type") != "path":
            return
        mr, mt = self.rotate_mix, self.translate_mix
        if mr <= 0 and mt <= 0:
            return
        d = self.data
        spacing_mode = d.get("spacingMode", "length")
        rotate_mode = d.get("rotateMode", "tangent")
        tangents, scale = rotate_mode == "tangent", rotate_mode == "chainScale"
        n = len(self.bones)
        count = n if tangents else n + 1
        spaces = [0.0] * count
        lengths = [0.0] * n
        for i in range(count - 1):
            bone = self.bones[i]
            setup = bone.length
            world = setup * math.hypot(bone.a, bone.c)
            if setup < EPS:
                spaces[i + 1] = 0.0
                continue
            lengths[i] = world
            if spacing_mode == "percent":
                spaces[i + 1] = self.spacing
            elif spacing_mode == "length":
                spaces[i + 1] = (setup + self.spacing) * world / setup
            else:
                spaces[i + 1] = self.spacing * world / setup
        positions = self.positions(path, spaces, tangents, d.get("positionMode", "percent") == "percent",
                                   spacing_mode == "percent")
        if positions is None:
            return
        off = d.get("rotation", 0.0)
        if off == 0:
            tip = rotate_mode == "chain"
        else:
            tip = False
            pb = self.slot.bone
            off = math.radians(off) * (1 if pb.a * pb.d - pb.b * pb.c > 0 else -1)
        bx, by = positions[0][0], positions[0][1]
        for i, bone in enumerate(self.bones):
            bone.wx += (bx - bone.wx) * mt
            bone.wy += (by - bone.wy) * mt
            nxt = positions[i + 1] if i + 1 < len(positions) else [0.0, 0.0, 0.0]
            x, y = nxt[0], nxt[1]
            dx, dy = x - bx, y - by
            if scale and lengths[i] >= EPS:
                s = (math.hypot(dx, dy) / lengths[i] - 1) * mr + 1
                bone.a *= s
                bone.c *= s
            bx, by = x, y
            if mr > 0:
                a, b, c, dd = bone.a, bone.b, bone.c, bone.d
                if tangents:
                    r = positions[i][2]
                elif spaces[i + 1] < EPS:
                    r = nxt[2]
                else:
                    r = math.atan2(dy, dx)
                r -= math.atan2(c, a)
                if tip:
                    # The next bone starts where this one's tip lands.
                    cos, sin = math.cos(r), math.sin(r)
                    bx += (bone.length * (cos * a - sin * c) - dx) * mr
                    by += (bone.length * (sin * a + cos * c) - dy) * mr
                else:
                    r += off
                r = wrap_pi(r) * mr
                cos, sin = math.cos(r), math.sin(r)
                bone.a, bone.b = cos * a - sin * c, cos * b - sin * dd
                bone.c, bone.d = sin * a + cos * c, sin * b + cos * dd
            bone.applied_valid = False

    def positions(self, path, spaces, tangents, percent_position, percent_spacing):
        world = self.path_world(path)  # in-handle, point, out-handle per point
        points = len(world) // 6
        closed = path.get("closed", False)
        # Curve i runs point i, its out-handle, point i+1's in-handle, point i+1.
        curves = []
        for i in range(points if closed else points - 1):
            j = (i + 1) % points
            curves.append(world[6 * i + 2:6 * i + 6] + world[6 * j:6 * j + 4])
        stored = path["lengths"]
        if path.get("constantSpeed", True):
            measured = [chord_lengths(c, 4)[-1] for c in curves]
            cumulative = [sum(measured[:k + 1]) for k in range(len(curves))]
            total = cumulative[-1]
            position = self.position * total if percent_position else self.position * total / stored[len(curves) - 1]
        else:
            cumulative = stored[:len(curves)]
            total = cumulative[-1]
            position = self.position * total if percent_position else self.position
        if total <= 0:
            return None
        out = []
        for i, space in enumerate(spaces):
            if percent_spacing and i > 0:
                space *= total
            position += space
            p = position
            if closed:
                p = math.fmod(p, total)
                if p < 0:
                    p += total
            elif p < 0:
                x1, y1, cx, cy = world[2], world[3], world[4], world[5]
                r = math.atan2(cy - y1, cx - x1)
                out.append([x1 + p * math.cos(r), y1 + p * math.sin(r), r])
                continue
            elif p > total:
                hx, hy, x1, y1 = world[-6], world[-5], world[-4], world[-3]
                r = math.atan2(y1 - hy, x1 - hx)
                out.append([x1 + (p - total) * math.cos(r), y1 + (p - total) * math.sin(r), r])
                continue
            k, t = span(cumulative, p)
            tan = tangents or (i > 0 and space < EPS)
            if path.get("constantSpeed", True):
                segments = chord_lengths(curves[k], 10)
                seg, f = span(segments, t * segments[-1])
                t = (seg + f) / 10
            out.append(curve_position(curves[k], t, tan))
        out.append([0.0, 0.0, 0.0])
        return out


# ----------------------------------------------------------------------------------------------
# Timelines and animations


def read_curve(key):
    c = key.get("curve")
    if c is None:
        return ("linear",)
    if c == "stepped":
        return ("stepped",)
    cx1, cy1, cx2, cy2 = float(c), key.get("c2", 0.0), key.get("c3", 1.0), key.get("c4", 1.0)
    samples = []
    for k in range(1, 10):
        t = k / 10
        u = 1 - t
        samples.append((3 * cx1 * t * u * u + 3 * cx2 * t * t * u + t ** 3,
                        3 * cy1 * t * u * u + 3 * cy2 * t * t * u + t ** 3))
    return ("bezier", samples)


def curve_percent(curve, p):
    p = min(1.0, max(0.0, p))
    if curve[0] == "linear":
        return p
    if curve[0] == "stepped":
        return 0.0
    px, py = 0.0, 0.0
    for x, y in curve[1]:
        if x >= p:
            return py + (y - py) * (p - px) / (x - px)
        px, py = x, y
    return py + (1 - py) * (p - px) / (1 - px)


class Keys:
    """Keyed values with curves: place(t) gives None before the first key, else the values."""

    def __init__(self, keys, fields):
        self.times = [k.get("time", 0.0) for k in keys]
        self.values = [[f(k) for f in fields] for k in keys]
        self.curves = [read_curve(k) for k in keys]

    def before(self, t):
        return t < self.times[0]

    def at(self, t):
        """(values at t, the key at or before t, the curve's percent towards the next key)."""
        if t >= self.times[-1]:
            return list(self.values[-1]), len(self.times) - 1, 0.0
        j = next(j for j, kt in enumerate(self.times) if kt > t)
        i = j - 1
        p = curve_percent(self.curves[i], (t - self.times[i]) / (self.times[j] - self.times[i]))
        return [a + (b - a) * p for a, b in zip(self.values[i], self.values[j])], i, p


def to_setup(current, setup, alpha, blend):
    """Before the first key: setup and first blends go back to setup, others do nothing."""
    if blend == "setup":
        return setup
    if blend == "first":
        return current + (setup - current) * alpha
    return current


class BoneTimeline:
    def __init__(self, kind, bone, keys):
        self.kind, self.bone = kind, bone
        default = 1.0 if kind == "scale" else 0.0
        if kind == "rotate":
            fields = [lambda k: k.get("angle", 0.0)]
        else:
            fields = [lambda k: k.get("x", default), lambda k: k.get("y", default)]
        self.keys = Keys(keys, fields)
        self.id = ({"rotate": 0, "translate": 1, "scale": 2, "shear": 3}[kind], bone.index)

    def apply(self, sk, last, t, alpha, blend, direction):
        bone = self.bone
        L, S = bone.local, bone.setup
        slots = {"rotate": [2], "translate": [0, 1], "scale": [3, 4], "shear": [5, 6]}[self.kind]
        if self.keys.before(t):
            for s in slots:
                L[s] = to_setup(L[s], S[s], alpha, blend)
            return
        values, i, p = self.keys.at(t)
        if self.kind == "rotate":
            r = values[0]
            after = t >= self.keys.times[-1]
            if not after:
                prev, nxt = self.keys.values[i][0], self.keys.values[i + 1][0]
                r = prev + wrap_degrees(nxt - prev) * p
            if blend == "setup":
                L[2] = S[2] + (r if after else wrap_degrees(r)) * alpha
            elif blend in ("first", "replace"):
                L[2] += wrap_degrees(r + S[2] - L[2]) * alpha
            else:
                L[2] += (r if after else wrap_degrees(r)) * alpha
            return
        for s, v in zip(slots, values):
            if self.kind == "scale":
                L[s] = mix_scale(L[s], S[s], v * S[s], alpha, blend, direction)
            elif blend == "setup":
                L[s] = S[s] + v * alpha
            elif blend in ("first", "replace"):
                L[s] += (S[s] + v - L[s]) * alpha
            else:
                L[s] += v * alpha


def mix_scale(current, setup, x, alpha, blend, direction):
    if alpha == 1:
        return current + x - setup if blend == "add" else x
    if direction == "out":
        base = setup if blend == "setup" else current
        start = setup if blend == "add" else base
        return base + (abs(x) * sign(base) - start) * alpha
    if blend == "setup":
        base = abs(setup) * sign(x)
        return base + (x - base) * alpha
    if blend in ("first", "replace"):
        base = abs(current) * sign(x)
        return base + (x - base) * alpha
    return abs(current) * sign(x) + (x - abs(setup) * sign(x)) * alpha


class ConstraintTimeline:
    """IK, transform-constraint and path timelines: plain mixes of constraint values."""

    def __init__(self, kind, constraint, keys, fields, attrs, type_id):
        self.kind, self.constraint, self.attrs = kind, constraint, attrs
        self.keys = Keys(keys, fields)
        self.raw = keys
        self.id = (type_id, constraint.index)

    def get(self):
        c = self.constraint
        return [c.mixes[k] if isinstance(k, int) else getattr(c, k) for k in self.attrs]

    def put(self, values):
        c = self.constraint
        for k, v in zip(self.attrs, values):
            if isinstance(k, int):
                c.mixes[k] = v
            else:
                setattr(c, k, v)

    def setup(self):
        values = self.constraint.setup_values()
        if self.kind == "ik":
            return list(values[:2])
        if self.kind == "transform":
            return list(values)
        index = {"position": [0], "spacing": [1], "mix": [2, 3]}[self.kind]
        return [values[k] for k in index]

    def apply(self, sk, last, t, alpha, blend, direction):
        current, setup = self.get(), self.setup()
        if self.keys.before(t):
            if blend not in ("setup", "first"):
                return
            self.put([to_setup(c, s, alpha, blend) for c, s in zip(current, setup)])
            if self.kind == "ik":
                c = self.constraint
                _, _, c.bend, c.compress, c.stretch = c.setup_values()
            return
        values, i, _ = self.keys.at(t)
        if blend == "setup":
            self.put([s + (v - s) * alpha for s, v in zip(setup, values)])
        else:
            self.put([c + (v - c) * alpha for c, v in zip(current, values)])
        if self.kind == "ik":
            c = self.constraint
            if direction == "in":
                key = self.raw[i]
                c.bend = 1 if key.get("bendPositive", True) else -1
                c.compress, c.stretch = key.get("compress", False), key.get("stretch", False)
            elif blend == "setup":
                _, _, c.bend, c.compress, c.stretch = c.setup_values()


class Animation:
    def __init__(self, name, data, sk):
        self.name = name
        self.timelines = []
        for bone_name, kinds in data.get("bones", {}).items():
            bone = sk.find_bone(bone_name)
            for kind, keys in kinds.items():
                self.timelines.append(BoneTimeline(kind, bone, keys))
        for name_, keys in data.get("ik", {}).items():
            c = sk.find("ik", name_)
            self.timelines.append(ConstraintTimeline(
                "ik", c, keys, [lambda k: k.get("mix", 1.0), lambda k: k.get("softness", 0.0)],
                ["mix", "softness"], 9))
        for name_, keys in data.get("transform", {}).items():
            c = sk.find("transform", name_)
            fields = [lambda k, m=m: k.get(m, 1.0) for m in TransformConstraint.MIXES]
            self.timelines.append(ConstraintTimeline("transform", c, keys, fields, [0, 1, 2, 3], 10))
        for name_, kinds in data.get("path", {}).items():
            c = sk.find("path", name_)
            for kind, keys in kinds.items():
                if kind == "mix":
                    fields = [lambda k: k.get("rotateMix", 1.0), lambda k: k.get("translateMix", 1.0)]
                    attrs, type_id = ["rotate_mix", "translate_mix"], 13
                else:
                    fields = [lambda k, kind=kind: k.get(kind, 0.0)]
                    attrs, type_id = [kind], 11 if kind == "position" else 12
                self.timelines.append(ConstraintTimeline(kind, c, keys, fields, attrs, type_id))
        times = [t for tl in self.timelines for t in tl.keys.times]
        self.duration = max(times) if times else 0.0
        self.ids = {tl.id for tl in self.timelines}

    def apply(self, sk, last, t, loop, alpha, blend, direction):
        if loop and self.duration != 0:
            t = math.fmod(t, self.duration)
            if last > 0:
                last = math.fmod(last, self.duration)
        for tl in self.timelines:
            tl.apply(sk, last, t, alpha, blend, direction)


# ----------------------------------------------------------------------------------------------
# The animation state: tracks, queued entries, mixing with timeline modes.

SUBSEQUENT, FIRST, HOLD_SUBSEQUENT, HOLD_FIRST, HOLD_MIX = range(5)
EMPTY = None  # set per state


class Entry:
    def __init__(self, track, animation, loop, mix_duration):
        self.track, self.animation, self.loop = track, animation, loop
        self.next = self.mixing_from = self.mixing_to = None
        self.hold_previous = False
        self.delay, self.track_time, self.track_end = 0.0, 0.0, float("inf")
        self.time_scale, self.alpha, self.interrupt_alpha = 1.0, 1.0, 1.0
        self.animation_start, self.animation_end = 0.0, animation.duration
        self.animation_last = self.next_animation_last = -1.0
        self.track_last = self.next_track_last = -1.0
        self.mix_time, self.mix_duration, self.total_alpha = 0.0, mix_duration, 0.0
        self.mix_blend = "replace"
        self.modes, self.hold_mix, self.rotations = [], [], []

    def animation_time(self):
        if self.loop:
            duration = self.animation_end - self.animation_start
            if duration == 0:
                return self.animation_start
            return math.fmod(self.track_time, duration) + self.animation_start
        return min(self.track_time + self.animation_start, self.animation_end)


class State:
    def __init__(self, skeleton):
        self.sk = skeleton
        self.tracks = []
        self.mixes = {}
        self.default_mix = 0.0
        self.changed = False
        self.empty = Animation("<empty>", {}, skeleton)

    def get_mix(self, a, b):
        return self.mixes.get((a.name, b.name), self.default_mix)

    def entry(self, track, animation, loop, last):
        return Entry(track, animation, loop, 0.0 if last is None else self.get_mix(last.animation, animation))

    def current(self, track):
        while len(self.tracks) <= track:
            self.tracks.append(None)
        return self.tracks[track]

    def set_current(self, track, entry):
        prev = self.current(track)
        self.tracks[track] = entry
        if prev is not None:
            entry.mixing_from, prev.mixing_to = prev, entry
            entry.mix_time = 0.0
            if prev.mixing_from is not None and prev.mix_duration > 0:
                entry.interrupt_alpha *= min(1.0, prev.mix_time / prev.mix_duration)
            prev.rotations = []
        self.changed = True

    def set_animation(self, track, animation, loop):
        cur = self.current(track)
        if cur is not None:
            if cur.next_track_last == -1:
                self.tracks[track] = cur.mixing_from
                cur.next = None
                cur = cur.mixing_from
            else:
                cur.next = None
        e = self.entry(track, animation, loop, cur)
        self.set_current(track, e)
        return e

    def add_animation(self, track, animation, loop, delay):
        last = self.current(track)
        while last is not None and last.next is not None:
            last = last.next
        e = self.entry(track, animation, loop, last)
        if last is None:
            self.set_current(track, e)
        else:
            last.next = e
            if delay <= 0:
                duration = last.animation_end - last.animation_start
                if duration != 0:
                    if last.loop:
                        delay += duration * (1 + math.floor(last.track_time / duration))
                    else:
                        delay += max(duration, last.track_time)
                    delay -= self.get_mix(last.animation, animation)
                else:
                    delay = last.track_time
        e.delay = delay
        return e

    def set_empty(self, track, mix):
        e = self.set_animation(track, self.empty, False)
        e.mix_duration = e.track_end = mix
        return e

    def add_empty(self, track, mix, delay):
        if delay <= 0:
            delay -= mix
        e = self.add_animation(track, self.empty, False, delay)
        e.mix_duration = e.track_end = mix
        return e

    def update(self, delta):
        for i, cur in enumerate(self.tracks):
            if cur is None:
                continue
            cur.animation_last, cur.track_last = cur.next_animation_last, cur.next_track_last
            cur_delta = delta * cur.time_scale
            if cur.delay > 0:
                cur.delay -= cur_delta
                if cur.delay > 0:
                    continue
                cur_delta, cur.delay = -cur.delay, 0.0
            nxt = cur.next
            if nxt is not None:
                next_time = cur.track_last - nxt.delay
                if next_time >= 0:
                    nxt.delay = 0.0
                    nxt.track_time += 0 if cur.time_scale == 0 else (next_time / cur.time_scale + delta) * nxt.time_scale
                    cur.track_time += cur_delta
                    self.set_current(i, nxt)
                    while nxt.mixing_from is not None:
                        nxt.mix_time += delta
                        nxt = nxt.mixing_from
                    continue
            elif cur.track_last >= cur.track_end and cur.mixing_from is None:
                self.tracks[i] = None
                self.changed = True
                continue
            if cur.mixing_from is not None and self.update_mixing_from(cur, delta):
                f = cur.mixing_from
                cur.mixing_from = None
                if f is not None:
                    f.mixing_to = None
                self.changed = True
            cur.track_time += cur_delta

    def update_mixing_from(self, to, delta):
        f = to.mixing_from
        if f is None:
            return True
        finished = self.update_mixing_from(f, delta)
        f.animation_last, f.track_last = f.next_animation_last, f.next_track_last
        if to.mix_time > 0 and to.mix_time >= to.mix_duration:
            if f.total_alpha == 0 or to.mix_duration == 0:
                to.mixing_from = f.mixing_from
                if f.mixing_from is not None:
                    f.mixing_from.mixing_to = to
                to.interrupt_alpha = f.interrupt_alpha
                self.changed = True
            return finished
        f.track_time += delta * f.time_scale
        to.mix_time += delta
        return False

    def compute_modes(self):
        self.changed = False
        claimed = set()
        for e in self.tracks:
            if e is None:
                continue
            while e.mixing_from is not None:
                e = e.mixing_from
            while e is not None:
                if e.mixing_to is None or e.mix_blend != "add":
                    self.compute_hold(e, claimed)
                e = e.mixing_to

    @staticmethod
    def compute_hold(e, claimed):
        to = e.mixing_to
        tls = e.animation.timelines
        e.modes, e.hold_mix = [FIRST] * len(tls), [None] * len(tls)
        for i, tl in enumerate(tls):
            first = tl.id not in claimed
            claimed.add(tl.id)
            if to is not None and to.hold_previous:
                e.modes[i] = HOLD_FIRST if first else HOLD_SUBSEQUENT
            elif not first:
                e.modes[i] = SUBSEQUENT
            elif to is None or tl.id not in to.animation.ids:
                e.modes[i] = FIRST
            else:
                e.modes[i] = HOLD_FIRST
                n = to.mixing_to
                while n is not None:
                    if tl.id in n.animation.ids:
                        n = n.mixing_to
                        continue
                    if n.mix_duration > 0:
                        e.modes[i], e.hold_mix[i] = HOLD_MIX, n
                    break

    def apply(self):
        if self.changed:
            self.compute_modes()
        for i, cur in enumerate(self.tracks):
            if cur is None or cur.delay > 0:
                continue
            blend = "first" if i == 0 else cur.mix_blend
            mix = cur.alpha
            if cur.mixing_from is not None:
                mix *= self.apply_mixing_from(cur, blend)
            elif cur.track_time >= cur.track_end and cur.next is None:
                mix = 0.0
            t = cur.animation_time()
            tls = cur.animation.timelines
            if (i == 0 and mix == 1) or blend == "add":
                for tl in tls:
                    tl.apply(self.sk, cur.animation_last, t, mix, blend, "in")
            else:
                first_frame = len(cur.rotations) != 2 * len(tls)
                if first_frame:
                    cur.rotations = [0.0] * (2 * len(tls))
                for k, tl in enumerate(tls):
                    tb = blend if cur.modes[k] == SUBSEQUENT else "setup"
                    if isinstance(tl, BoneTimeline) and tl.kind == "rotate":
                        self.apply_rotate(tl, t, mix, tb, cur.rotations, 2 * k, first_frame)
                    else:
                        tl.apply(self.sk, cur.animation_last, t, mix, tb, "in")
            cur.next_animation_last, cur.next_track_last = t, cur.track_time

    def apply_mixing_from(self, to, blend):
        f = to.mixing_from
        if f.mixing_from is not None:
            self.apply_mixing_from(f, blend)
        if to.mix_duration == 0:
            mix = 1.0
            if blend == "first":
                blend = "setup"
        else:
            mix = min(1.0, to.mix_time / to.mix_duration)
            if blend != "first":
                blend = f.mix_blend
        t = f.animation_time()
        tls = f.animation.timelines
        hold = f.alpha * to.interrupt_alpha
        alpha_mix = hold * (1 - mix)
        if blend == "add":
            for tl in tls:
                tl.apply(self.sk, f.animation_last, t, alpha_mix, blend, "out")
        else:
            first_frame = len(f.rotations) != 2 * len(tls)
            if first_frame:
                f.rotations = [0.0] * (2 * len(tls))
            f.total_alpha = 0.0
            for k, tl in enumerate(tls):
                mode = f.modes[k]
                if mode == SUBSEQUENT:
                    tb, alpha = blend, alpha_mix
                elif mode == FIRST:
                    tb, alpha = "setup", alpha_mix
                elif mode == HOLD_SUBSEQUENT:
                    tb, alpha = blend, hold
                elif mode == HOLD_FIRST:
                    tb, alpha = "setup", hold
                else:
                    h = f.hold_mix[k]
                    tb, alpha = "setup", hold * max(0.0, 1 - h.mix_time / h.mix_duration)
                f.total_alpha += alpha
                if isinstance(tl, BoneTimeline) and tl.kind == "rotate":
                    self.apply_rotate(tl, t, alpha, tb, f.rotations, 2 * k, first_frame)
                else:
                    tl.apply(self.sk, f.animation_last, t, alpha, tb, "out")
        f.next_animation_last, f.next_track_last = t, f.track_time
        return mix

    def apply_rotate(self, tl, t, alpha, blend, rotations, i, first_frame):
        if first_frame:
            rotations[i] = 0.0
        if alpha == 1:
            tl.apply(self.sk, 0, t, 1, blend, "in")
            return
        bone = tl.bone
        setup = bone.setup[2]
        if tl.keys.before(t):
            if blend == "setup":
                bone.local[2] = setup
            if blend != "first":
                return
            r1, r2 = bone.local[2], setup
        else:
            r1 = setup if blend == "setup" else bone.local[2]
            if t >= tl.keys.times[-1]:
                r2 = setup + tl.keys.values[-1][0]
            else:
                _, k, p = tl.keys.at(t)
                prev, nxt = tl.keys.values[k][0], tl.keys.values[k + 1][0]
                r2 = wrap_degrees(prev + wrap_degrees(nxt - prev) * p + setup)
        diff = wrap_degrees(r2 - r1)
        if diff == 0:
            total = rotations[i]
        else:
            last_total, last_diff = (0.0, diff) if first_frame else (rotations[i], rotations[i + 1])
            current, direction = diff > 0, last_total >= 0
            # A cross at 0 (not 180) changes direction; after a whole turn, it goes on past.
            if sign(last_diff) != sign(diff) and abs(last_diff) <= 90:
                if abs(last_total) > 180:
                    last_total += 360 * sign(last_total)
                direction = current
            total = diff + last_total - math.fmod(last_total, 360)
            if direction != current:
                total += 360 * sign(last_total)
            rotations[i] = total
        rotations[i + 1] = diff
        bone.local[2] = wrap_degrees(r1 + total * alpha)


# ----------------------------------------------------------------------------------------------
# Cases: scripted steps, replayed by the C++ test with the expected values written after each
# "expect" step.


def fixture(name):
    with open(os.path.join(FIXTURES, name + ".json")) as f:
        return json.load(f)


def path_cases():
    cases = []
    spacing_values = {"length": 4.0, "fixed": 35.0, "percent": 0.2}
    n = 0
    for closed in (0, 1):
        for constant in (1, 0):
            for spacing in ("length", "fixed", "percent"):
                for rotate in ("tangent", "chain", "chainScale"):
                    position_mode = "percent" if (n % 2 == 0) else "fixed"
                    position = 0.15 if position_mode == "percent" else 20.0
                    n += 1
                    steps = [
                        "load path",
                        "pathshape pathSlot path %d %d" % (closed, constant),
                        "pathdata follow %s %s %s 0" % (position_mode, spacing, rotate),
                        "pathvalues follow %g %g 0.8 0.9" % (position, spacing_values[spacing]),
                        "world", "expect",
                    ]
                    cases.append(("path %s %s, %s spacing, %s, %s position" % (
                        "closed" if closed else "open", "constant speed" if constant else "stored lengths",
                        spacing, rotate, position_mode), 1e-3, steps))
    # Past either end of an open path, with an offset rotation, and under animation.
    cases.append(("path past the end", 1e-3, [
        "load path", "pathdata follow percent length chain 0", "pathvalues follow 0.85 10 1 1", "world", "expect",
        "pathshape pathSlot path 0 0", "world", "expect"]))
    cases.append(("path before the start", 1e-3, [
        "load path", "pathdata follow fixed fixed tangent 15", "pathvalues follow -40 30 0.7 1", "world", "expect",
        "pathshape pathSlot path 0 0", "world", "expect"]))
    cases.append(("path keyed", 1e-3, [
        "load path", "apply slide -1 0.5 0 1 setup in", "world", "expect",
        "apply slide -1 1 0 0.5 replace in", "world", "expect"]))
    return cases


def cases():
    out = [
        ("F1 linear, stepped and scale keys, loop", 1e-4, [
            "load f1", "world", "expect",
            "apply swing -1 0.25 0 1 setup in", "world", "expect",
            "apply swing -1 0.5 0 1 setup in", "world", "expect",
            "apply swing -1 0.75 0 1 setup in", "world", "expect",
            "apply swing -1 1.25 0 1 setup in", "world", "expect",
            "apply swing -1 1.25 1 1 setup in", "world", "expect"]),
        ("F1 mixed in by alpha under each blend", 1e-4, [
            "load f1", "apply swing -1 0.75 0 1 setup in", "apply swing -1 0.25 0 0.5 replace in", "world", "expect",
            "setup", "apply swing -1 0.75 0 0.5 setup in", "world", "expect",
            "setup", "apply swing -1 0.75 0 0.5 first out", "world", "expect",
            "apply swing -1 0.75 0 0.5 add in", "world", "expect",
            "apply swing -1 0.75 0 0.5 add out", "world", "expect"]),
        ("F2 Bezier sampled at ten points", 1e-4, [
            "load f2", "apply ease -1 0.25 0 1 setup in", "world", "expect",
            "apply ease -1 0.1 0 1 setup in", "world", "expect",
            "apply ease -1 0.5 0 1 setup in", "world", "expect",
            "apply ease -1 0.95 0 1 setup in", "world", "expect"]),
        ("F3 crossfade holds the keyed rotation", 1e-4, [
            "load f3", "state", "mix a bb 0.5", "set 0 a 0", "update 0", "stateapply", "world", "expect",
            "set 0 bb 0"] + ["update 0.125", "stateapply", "world", "expect"] * 5),
        ("F4 two-bone IK keyed", 1e-3, [
            "load ik", "world", "expect",
            "apply flip -1 0.5 0 1 setup in", "world", "expect",
            "apply flip -1 1 0 1 setup in", "world", "expect"]),
        ("IK compress: a bone under 1e-4 long is not scaled", 1e-4, ["load guard", "world", "expect"]),
        ("IK: non-uniform, softness, stretch, one bone", 1e-3, [
            "load ikmore", "world", "expect",
            "apply kick -1 0.3 0 1 setup in", "world", "expect",
            "apply kick -1 0.75 0 1 setup in", "world", "expect",
            "apply kick -1 1 0 0.5 replace out", "world", "expect"]),
        ("transform constraints, each mode", 1e-4, [
            "load transform", "world", "expect",
            "apply move -1 0.4 0 1 setup in", "world", "expect",
            "apply move -1 1 0 1 setup in", "world", "expect"]),
        ("transform constraint: absolute local shear goes into the local pose", 1e-4, [
            "load transform", "world", "expect", "world", "expect", "world", "expect"]),
        ("two tracks, the second additive", 1e-4, [
            "load layers", "state", "set 0 walk 1", "set 1 wave 1", "entry 1 blend add", "entry 1 alpha 0.5",
            "update 0.25", "stateapply", "world", "expect",
            "update 0.5", "stateapply", "world", "expect",
            "update 0.5", "stateapply", "world", "expect"]),
        ("empty animation mixing out to setup", 1e-4, [
            "load layers", "state", "set 0 walk 1", "update 0.5", "stateapply", "world", "expect",
            "empty 0 0.4", "update 0.1", "stateapply", "world", "expect",
            "update 0.1", "stateapply", "world", "expect",
            "update 0.15", "stateapply", "world", "expect",
            "update 0.1", "stateapply", "world", "expect",
            "update 0.1", "stateapply", "world", "expect"]),
        ("queued entry with a delay mixes in", 1e-4, [
            "load layers", "state", "default 0.2", "set 0 wave 0", "add 0 walk 1 0",
            "update 0.5", "stateapply", "world", "expect",
            "update 0.45", "stateapply", "world", "expect",
            "update 0.1", "stateapply", "world", "expect",
            "update 0.2", "stateapply", "world", "expect"]),
        ("an additive entry mixing in claims its keys (mixingTo is tested)", 1e-4, [
            "load layers", "state", "set 0 ha 0", "set 1 w 0", "entry 1 blend add",
            "update 0", "stateapply", "world",
            "mix w x 0.5", "set 1 x 0", "entry 1 blend add", "set 2 z 0", "entry 2 alpha 0.5",
            "update 0.1", "stateapply", "world", "expect",
            "update 0.1", "stateapply", "world", "expect"]),
        ("hold fades by the later entry's mix duration", 1e-4, [
            "load layers", "state", "mix ha hb 0.4", "mix hb hc 0.4",
            "set 0 ha 0", "update 0", "stateapply", "world",
            "set 0 hb 0", "update 0.1", "stateapply", "world", "expect",
            "set 0 hc 0", "update 0.1", "stateapply", "world", "expect",
            "update 0.1", "stateapply", "world", "expect",
            "update 0.1", "stateapply", "world", "expect"]),
        ("hold previous", 1e-4, [
            "load layers", "state", "mix walk wave 0.5", "set 0 walk 1", "update 0.3", "stateapply", "world",
            "set 0 wave 1", "entry 0 hold 1",
            "update 0.1", "stateapply", "world", "expect",
            "update 0.2", "stateapply", "world", "expect"]),
        ("rotation mixing keeps its direction past 180", 1e-4, [
            "load layers", "state", "mix spin hold 1", "set 0 spin 1", "update 0.2", "stateapply", "world",
            "set 0 hold 0"] + ["update 0.1", "stateapply", "world", "expect"] * 9),
    ]
    return out + path_cases()


class Runner:
    def __init__(self):
        self.sk = None
        self.state = None
        self.last = {}

    def run(self, step):
        w = step.split()
        op = w[0]
        if op == "load":
            self.sk = Skeleton(fixture(w[1]))
            self.state = None
        elif op == "setup":
            self.sk.set_to_setup()
        elif op == "world":
            self.sk.update_world()
        elif op == "apply":
            anim = self.sk.animations[w[1]]
            anim.apply(self.sk, float(w[2]), float(w[3]), w[4] == "1", float(w[5]), w[6], w[7])
        elif op == "state":
            self.state = State(self.sk)
        elif op == "mix":
            self.state.mixes[(w[1], w[2])] = float(w[3])
        elif op == "default":
            self.state.default_mix = float(w[1])
        elif op == "set":
            self.last[int(w[1])] = self.state.set_animation(int(w[1]), self.sk.animations[w[2]], w[3] == "1")
        elif op == "add":
            self.last[int(w[1])] = self.state.add_animation(int(w[1]), self.sk.animations[w[2]], w[3] == "1",
                                                            float(w[4]))
        elif op == "empty":
            self.last[int(w[1])] = self.state.set_empty(int(w[1]), float(w[2]))
        elif op == "entry":
            e = self.last[int(w[1])]
            if w[2] == "blend":
                e.mix_blend = w[3]
            elif w[2] == "alpha":
                e.alpha = float(w[3])
            elif w[2] == "hold":
                e.hold_previous = w[3] == "1"
            self.state.changed = True
        elif op == "update":
            self.state.update(float(w[1]))
        elif op == "stateapply":
            self.state.apply()
        elif op == "pathshape":
            path = self.sk.skin[(w[1], w[2])]
            path["closed"], path["constantSpeed"] = w[3] == "1", w[4] == "1"
        elif op == "pathdata":
            c = self.sk.find("path", w[1])
            c.data.update(positionMode=w[2], spacingMode=w[3], rotateMode=w[4], rotation=float(w[5]))
        elif op == "pathvalues":
            c = self.sk.find("path", w[1])
            c.position, c.spacing, c.rotate_mix, c.translate_mix = map(float, w[2:6])
        else:
            raise ValueError("unknown step " + step)

    def expected(self):
        lines = []
        for b in self.sk.bones:
            lines.append("bone %s %s" % (b.name, " ".join(fmt(v) for v in (b.a, b.b, b.c, b.d, b.wx, b.wy))))
        for b in self.sk.bones:
            if b.local != b.setup:
                lines.append("local %s %s" % (b.name, " ".join(fmt(v) for v in b.local)))
        return lines


def fmt(v):
    if abs(v) < 5e-10:
        v = 0.0
    return "%.6f" % v


def render_animation():
    lines = ["# scripted steps and the world (a b c d x y) of every bone after each expect step, and local",
             "# poses that differ from setup; from anim_reference.py, regenerate, do not edit"]
    for name, tolerance, steps in cases():
        lines.append("case " + name)
        lines.append("tolerance %g" % tolerance)
        runner = Runner()
        for step in steps:
            if step == "expect":
                lines.append("expect")
                lines.extend(runner.expected())
            else:
                runner.run(step)
                lines.append(step)
    return "\n".join(lines) + "\n"


# ----------------------------------------------------------------------------------------------
# Clipping: the cover of quads clipped by polygons, as a renderer walks slots in draw order.


def shoelace(points):
    return sum(points[i - 1][0] * points[i][1] - points[i][0] * points[i - 1][1] for i in range(len(points))) / 2


def clip_polygon(subject, window):
    """Sutherland-Hodgman: the (possibly concave) subject polygon cut by a convex window; the area
    of the result is the area of their intersection."""
    if shoelace(window) < 0:
        window = window[::-1]
    out = list(subject)
    for k in range(len(window)):
        a, b = window[k], window[(k + 1) % len(window)]
        inp, out = out, []
        if not inp:
            break

        def side(p):
            return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])

        for i in range(len(inp)):
            cur, prev = inp[i], inp[i - 1]
            sc, sp = side(cur), side(prev)
            if (sc >= 0) != (sp >= 0):
                t = sp / (sp - sc)
                out.append((prev[0] + (cur[0] - prev[0]) * t, prev[1] + (cur[1] - prev[1]) * t))
            if sc >= 0:
                out.append(cur)
    return out


def in_polygon(poly, x, y):
    inside = False
    for i in range(len(poly)):
        (xi, yi), (xj, yj) = poly[i], poly[i - 1]
        if (yi < y) != (yj < y) and x < xi + (y - yi) / (yj - yi) * (xj - xi):
            inside = not inside
    return inside


def quad(x, y, w, h):
    """A quad's corners (counter-clockwise from bottom-left) with u/v, as two triangles."""
    corners = [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
    uvs = [(0, 1), (1, 1), (1, 0), (0, 0)]
    return corners, uvs, [0, 1, 2, 2, 3, 0]


def quad_uv(q, x, y):
    (x0, y0), (x1, _), (_, y1) = q[0][0], q[0][1], q[0][2]
    u = (x - x0) / (x1 - x0)
    v = 1 - (y - y0) / (y1 - y0)
    return u, v


CLIP_CASES = [
    # name, clip polygon, slot of the clipping attachment, end slot (-1: none), quads per slot
    # (None: the clipping slot), sample points.
    ("half a quad under a square clip", [(0, 0), (10, 0), (10, 10), (0, 10)], 0, -1,
     [None, (5, 2, 10, 6)], [(7, 5), (12, 5), (9.5, 7.5), (5.5, 2.5)]),
    ("clipping ends at its end slot, inclusive", [(0, 0), (10, 0), (10, 10), (0, 10)], 0, 2,
     [None, (-5, -5, 10, 10), (5, 5, 10, 10), (5, 5, 10, 10)], [(2, 2), (8, 8), (12, 12), (-2, -2)]),
    ("every triangle outside", [(0, 0), (10, 0), (10, 10), (0, 10)], 0, -1,
     [None, (20, 20, 5, 5)], [(22, 22)]),
    ("an L-shaped clip", [(0, 0), (10, 0), (10, 4), (4, 4), (4, 10), (0, 10)], 0, -1,
     [None, (-1, -1, 12, 12)], [(2, 2), (8, 2), (2, 8), (8, 8), (3.5, 6), (6, 3.5)]),
    ("an L-shaped clip, clockwise", [(0, 10), (4, 10), (4, 4), (10, 4), (10, 0), (0, 0)], 0, -1,
     [None, (2, 2, 6, 6)], [(3, 3), (7, 3), (3, 7), (7, 7)]),
    ("a clip of two vertices covers nothing", [(0, 0), (10, 10)], 0, -1,
     [None, (0, 0, 10, 10)], [(5, 5)]),
    ("a clip without area covers nothing", [(0, 0), (5, 5), (10, 10)], 0, -1,
     [None, (0, 0, 10, 10)], [(5, 5)]),
    ("a second clip while clipping is ignored", [(0, 0), (10, 0), (10, 10), (0, 10)], 0, -1,
     [None, "clip", (5, 5, 10, 10)], [(7, 7), (12, 12)]),
]


def render_clipping():
    lines = ["# per case: the clip polygon, its slot and end slot, each slot's quad (x y w h) or the",
             "# clipping attachment; then per drawn slot the covered area and, at sample points, whether",
             "# it is covered and the u/v there. From anim_reference.py, regenerate, do not edit."]
    for name, clip, clip_slot, end_slot, slots, points in CLIP_CASES:
        lines.append("case " + name)
        lines.append("clip %d %d %s" % (clip_slot, end_slot, " ".join("%g %g" % p for p in clip)))
        clipping = False
        window_area = abs(shoelace(clip)) if len(clip) >= 3 else 0.0
        for index, q in enumerate(slots):
            if q is None or q == "clip":
                lines.append("slot %d clipping" % index)
                clipping = clipping or q is None
                continue
            lines.append("slot %d quad %g %g %g %g" % ((index,) + q))
            corners, uvs, tris = quad(*q)
            if not clipping:
                area = q[2] * q[3]
                covered = lambda x, y: corners[0][0] <= x <= corners[1][0] and corners[0][1] <= y <= corners[2][1]
            else:
                area = 0.0
                if window_area > 0:
                    for t in range(0, 6, 3):
                        tri = [corners[tris[t + k]] for k in range(3)]
                        area += abs(shoelace(clip_polygon(clip, tri)))
                covered = (lambda x, y: window_area > 0 and in_polygon(clip, x, y) and
                           corners[0][0] <= x <= corners[1][0] and corners[0][1] <= y <= corners[2][1])
            lines.append("area %s" % fmt(area))
            for x, y in points:
                if covered(x, y):
                    u, v = quad_uv((corners, uvs), x, y)
                    lines.append("point %g %g covered %s %s" % (x, y, fmt(u), fmt(v)))
                else:
                    lines.append("point %g %g outside" % (x, y))
            if end_slot == index:
                clipping = False
    return "\n".join(lines) + "\n"


OUTPUTS = {"animation.expected": render_animation, "clipping.expected": render_clipping}


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for name, render in OUTPUTS.items():
        text = render()
        path = os.path.join(FIXTURES, name)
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
