#!/usr/bin/env python3
"""Reference model of particle frames, for the simulator's table test.

Written from the simulator's description (emission, ageing, movement,
colours, quads, the shared mesh buffer), independently of the C++ code. It
runs every case below frame by frame in single precision (through `struct`)
and writes what the C++ test must see into fixtures/frames.json.

    reference.py           rewrite the fixture
    reference.py --check   exit 1 when the fixture differs from a fresh run
    reference.py --sample  the sparks of samples/hello/particles.js after
                           the sample's 100 ticks, in screenshot pixels

Standard library only. The scene of every case: a root node ("parent",
translated only, never turned) with the emitter nodes as its children; a
simulator draws through its node's custom assembler.
"""

import json
import math
import os
import struct
import sys

_F32 = struct.Struct('<f')


def f32(x, _pack=_F32.pack, _unpack=_F32.unpack):
    """Round a double to single precision."""
    try:
        return _unpack(_pack(x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def fsin(x):
    return f32(math.sin(x))


def fcos(x):
    return f32(math.cos(x))


def trunc_byte(x):
    return int(x)  # toward zero; the value is already within [0, 255]


# The host's bounds (see engine/particle/README.md).
MAX_PARTICLES_PER_CHUNK = 16383
MAX_EMITTED_PER_FRAME = 16383

MAX_DT = f32(0.0333)
LEAST_LIFE = f32(0.001)
K = f32(0.017453292)
DEG_PER_RAD = f32(57.29578)
VERTEX_BYTES = 20
PAIR_VERTEX_BYTES = 65535 * VERTEX_BYTES
U64 = 2 ** 64


class MT19937:
    """The standard 32-bit Mersenne Twister, seeded with one 32-bit value."""

    def __init__(self, seed):
        self.mt = [0] * 624
        self.mt[0] = seed & 0xFFFFFFFF
        for i in range(1, 624):
            prev = self.mt[i - 1]
            self.mt[i] = (1812433253 * (prev ^ (prev >> 30)) + i) & 0xFFFFFFFF
        self.index = 624

    def next(self):
        if self.index >= 624:
            for i in range(624):
                y = (self.mt[i] & 0x80000000) | (self.mt[(i + 1) % 624] & 0x7FFFFFFF)
                v = self.mt[(i + 397) % 624] ^ (y >> 1)
                if y & 1:
                    v ^= 0x9908B0DF
                self.mt[i] = v
            self.index = 0
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & 0xFFFFFFFF


RANDOM = None


def r():
    """One draw in [-1, 1], each step rounded to single precision."""
    u = RANDOM.next()
    return f32(f32(f32(f32(float(u)) * 2.0 ** -32) * 2.0) - 1.0)


def vary(value, variance):
    return f32(value + f32(variance * r()))


def clamp255(x):
    return min(max(x, 0.0), 255.0)


def to_euler_z(qx, qy, qz, qw):
    t = f32(f32(qx * qy) + f32(qz * qw))
    if t > f32(0.499999):
        return 90.0
    if t < f32(-0.499999):
        return -90.0
    return f32(f32(math.asin(f32(2.0 * t))) * DEG_PER_RAD)


def normalize(v):
    x, y, z = v
    n = f32(f32(f32(x * x) + f32(y * y)) + f32(z * z))
    if n == 1.0:
        return [x, y, z]
    n = f32(math.sqrt(n))
    if n < f32(2e-37):
        return [x, y, z]
    n = f32(1.0 / n)
    return [f32(x * n), f32(y * n), f32(z * n)]


DEFAULTS = {
    'gravity': [0, 0, 0], 'sourcePos': [0, 0, 0], 'posVar': [0, 0, 0],
    'startColor': [0, 0, 0, 255], 'startColorVar': [255, 255, 255, 255],
    'endColor': [0, 0, 0, 255], 'endColorVar': [255, 255, 255, 255],
    'positionType': 0, 'emissionRate': 0.0, 'totalParticles': 0, 'duration': -1.0, 'emitterMode': 0,
    'life': 0.0, 'lifeVar': 0.0, 'startSize': 0.0, 'startSizeVar': 0.0, 'endSize': 0.0, 'endSizeVar': 0.0,
    'startSpin': 0.0, 'startSpinVar': 0.0, 'endSpin': 0.0, 'endSpinVar': 0.0, 'angle': 0.0, 'angleVar': 0.0,
    'speed': 0.0, 'speedVar': 0.0, 'radialAccel': 0.0, 'radialAccelVar': 0.0, 'tangentialAccel': 0.0,
    'tangentialAccelVar': 0.0, 'rotationIsDir': False, 'startRadius': 0.0, 'startRadiusVar': 0.0,
    'endRadius': 0.0, 'endRadiusVar': 0.0, 'rotatePerS': 0.0, 'rotatePerSVar': 0.0, 'aspectRatio': 1.0,
}

# Every case's colours are quiet: no variance unless it asks for one.
QUIET = {'startColorVar': [0, 0, 0, 0], 'endColorVar': [0, 0, 0, 0]}
UVS = [0.0, 1.0, 1.0, 1.0, 0.0, 0.0, 1.0, 0.0]


class Particle:
    def __init__(self):
        self.pos = [0.0, 0.0, 0.0]
        self.birth = [0.0, 0.0]
        self.color = [0, 0, 0, 255]
        self.color_rate = [0.0, 0.0, 0.0, 1.0]
        self.size = 0.0
        self.size_rate = 0.0
        self.rotation = 0.0
        self.rotation_rate = 0.0
        self.life = 0.0
        self.vel = [0.0, 0.0, 0.0]
        self.radial = 0.0
        self.tangential = 0.0
        self.orbit_angle = 0.0
        self.orbit_speed = 0.0
        self.orbit_radius = 0.0
        self.orbit_rate = 0.0


class Mesh:
    """The shared format-5 buffer: write positions and the pair in use; the
    current pair's vertices and indices as written."""

    def __init__(self):
        self.rewind()

    def rewind(self):
        self.frame = getattr(self, 'frame', 0) + 1
        self.pair = 0
        self.vpos = 0
        self.ipos = 0
        self.vertices = {}
        self.indices = []

    def reserve(self, quads):
        if self.vpos + quads * 4 * VERTEX_BYTES > PAIR_VERTEX_BYTES:
            self.pair += 1
            self.vpos = 0
            self.ipos = 0
            self.vertices = {}
            self.indices = []


class Assembler:
    def __init__(self):
        self.ias = []
        self.use_model = False
        self.world = None


class Simulator:
    def __init__(self, spec):
        self.s = dict(DEFAULTS)
        self.s.update(spec.get('settings', {}))
        for key in ('emissionRate', 'duration', 'life', 'lifeVar', 'startSize', 'startSizeVar', 'endSize',
                    'endSizeVar', 'startSpin', 'startSpinVar', 'endSpin', 'endSpinVar', 'angle', 'angleVar',
                    'speed', 'speedVar', 'radialAccel', 'radialAccelVar', 'tangentialAccel',
                    'tangentialAccelVar', 'startRadius', 'startRadiusVar', 'endRadius', 'endRadiusVar',
                    'rotatePerS', 'rotatePerSVar', 'aspectRatio'):
            v = self.s[key]
            self.s[key] = f32(float('inf') if v == 'Infinity' else float(v))
        for key in ('gravity', 'sourcePos', 'posVar'):
            self.s[key] = [f32(float(c)) for c in self.s[key]]
        # A negative limit wraps to a huge unsigned one.
        self.s['totalParticles'] = self.s['totalParticles'] % U64
        self.node = spec['node']
        self.uvs = [f32(u) for u in spec.get('uvs', UVS)]
        self.particles = []
        self.active = False
        self.finish_blocked = True
        self.finished = False
        self.elapsed = 0.0
        self.acc = 0.0
        self.emitter_angle = 0.0
        self.assembler = Assembler()
        if spec.get('start', True):
            self.reset()

    def reset(self):
        self.active = True
        self.finish_blocked = True
        self.finished = False
        self.elapsed = 0.0
        self.acc = 0.0
        self.particles = []

    def emit(self, where):
        s = self.s
        p = Particle()
        self.particles.append(p)
        p.life = max(vary(s['life'], s['lifeVar']), LEAST_LIFE)
        p.pos[0] = vary(s['sourcePos'][0], s['posVar'][0])
        p.pos[1] = vary(s['sourcePos'][1], s['posVar'][1])
        for c in range(4):
            p.color[c] = trunc_byte(clamp255(f32(s['startColor'][c] + f32(s['startColorVar'][c] * r()))))
        for c in range(4):
            end = clamp255(f32(s['endColor'][c] + f32(s['endColorVar'][c] * r())))
            p.color_rate[c] = f32(f32(end - p.color[c]) / p.life)
        p.size = max(vary(s['startSize'], s['startSizeVar']), 0.0)
        if s['endSize'] == -1:
            p.size_rate = 0.0
        else:
            p.size_rate = f32(f32(max(vary(s['endSize'], s['endSizeVar']), 0.0) - p.size) / p.life)
        p.rotation = vary(s['startSpin'], s['startSpinVar'])
        p.rotation_rate = f32(f32(vary(s['endSpin'], s['endSpinVar']) - p.rotation) / p.life)
        p.birth = [where[0], where[1]]
        a = f32(f32(f32(s['angle'] + self.emitter_angle) + f32(s['angleVar'] * r())) * K)
        if s['emitterMode'] != 0:
            p.orbit_radius = vary(s['startRadius'], s['startRadiusVar'])
            rr = r()
            if s['endRadius'] == -1:
                p.orbit_rate = 0.0
            else:
                p.orbit_rate = f32(f32(f32(s['endRadius'] + f32(s['endRadiusVar'] * rr)) - p.orbit_radius) / p.life)
            p.orbit_angle = a
            p.orbit_speed = f32(vary(s['rotatePerS'], s['rotatePerSVar']) * K)
        else:
            sp = vary(s['speed'], s['speedVar'])
            p.vel = [f32(fcos(a) * sp), f32(fsin(a) * sp), 0.0]
            p.radial = vary(s['radialAccel'], s['radialAccelVar'])
            p.tangential = vary(s['tangentialAccel'], s['tangentialAccelVar'])
            if s['rotationIsDir']:
                p.rotation = f32(f32(math.atan2(p.vel[1], p.vel[0])) * -DEG_PER_RAD)

    def advance(self, p, dt):
        s = self.s
        p.life = f32(p.life - dt)
        if p.life <= 0:
            return False
        if s['emitterMode'] != 0:
            p.orbit_angle = f32(p.orbit_angle + f32(p.orbit_speed * dt))
            p.orbit_radius = f32(p.orbit_radius + f32(p.orbit_rate * dt))
            p.pos[0] = f32(-fcos(p.orbit_angle) * p.orbit_radius)
            p.pos[1] = f32(-fsin(p.orbit_angle) * p.orbit_radius)
        else:
            radial = [0.0, 0.0, 0.0]
            if p.pos[0] != 0 or p.pos[1] != 0:
                radial = normalize(p.pos)
            tang = [f32(-radial[1] * p.tangential), f32(radial[0] * p.tangential), f32(radial[2] * p.tangential)]
            radial = [f32(c * p.radial) for c in radial]
            for i in range(3):
                p.vel[i] = f32(p.vel[i] + f32(f32(f32(radial[i] + tang[i]) + s['gravity'][i]) * dt))
            for i in range(3):
                p.pos[i] = f32(p.pos[i] + f32(p.vel[i] * dt))
        for c in range(4):
            p.color[c] = trunc_byte(clamp255(f32(p.color[c] + f32(p.color_rate[c] * dt))))
        p.size = max(f32(p.size + f32(p.size_rate * dt)), 0.0)
        p.rotation = f32(p.rotation + f32(p.rotation_rate * dt))
        return True

    def quad(self, p):
        s = self.s
        cx, cy = p.pos[0], p.pos[1]
        if s['positionType'] != 2:
            cx, cy = f32(cx + p.birth[0]), f32(cy + p.birth[1])
        if s['aspectRatio'] > 1:
            w, h = p.size, f32(p.size / s['aspectRatio'])
        else:
            w, h = f32(p.size * s['aspectRatio']), p.size
        theta = f32(p.rotation * -K)
        sn, cs = fsin(theta), fcos(theta)
        rgba = p.color[0] | p.color[1] << 8 | p.color[2] << 16 | p.color[3] << 24
        out = []
        for k, (lx, ly) in enumerate(((-w / 2, -h / 2), (w / 2, -h / 2), (-w / 2, h / 2), (w / 2, h / 2))):
            x = f32(cx + (lx * cs - ly * sn))
            y = f32(cy + (lx * sn + ly * cs))
            out.append([x, y, self.uvs[2 * k], self.uvs[2 * k + 1], rgba])
        return out

    def render(self, dt, scene, mesh):
        s = self.s
        if self.finished or not scene.valid(self.node) or len(self.uvs) != 8:
            return
        a = self.assembler
        a.ias = []
        pt = s['positionType']
        if pt == 0:
            self.emitter_angle = to_euler_z(*scene.world_rotation(self.node))
            where = scene.world_translation(self.node) + [0.0]
            a.use_model = False
        elif pt == 1:
            self.emitter_angle = to_euler_z(*scene.rotation(self.node))
            where = scene.position(self.node)
            a.use_model = True
            a.world = scene.parent_world()
        else:
            self.emitter_angle = 0.0
            where = [0.0, 0.0, 0.0]
            a.use_model = True
            a.world = None
        dt = min(dt, MAX_DT)
        if self.active and s['emissionRate'] != 0:
            if len(self.particles) < s['totalParticles']:
                interval = f32(1.0 / s['emissionRate'])
                self.acc = f32(self.acc + dt)
                emitted = 0
                while self.acc > interval:
                    if emitted == MAX_EMITTED_PER_FRAME:
                        self.acc = 0.0
                        break
                    self.emit(where)
                    emitted += 1
                    self.acc = f32(self.acc - interval)
                    if len(self.particles) >= s['totalParticles']:
                        break
            self.elapsed = f32(self.elapsed + dt)
        i = 0
        while True:
            room = min(len(self.particles) - i, MAX_PARTICLES_PER_CHUNK)
            mesh.reserve(room)
            start = mesh.ipos // 2
            base = mesh.vpos // VERTEX_BYTES
            written = 0
            quads = []
            while written < room and i < len(self.particles):
                p = self.particles[i]
                if not self.advance(p, dt):
                    self.particles[i] = self.particles[-1]
                    self.particles.pop()
                    continue
                for k, v in enumerate(self.quad(p)):
                    mesh.vertices[base + k] = v
                mesh.indices += [base, base + 1, base + 2, base + 1, base + 3, base + 2]
                quads.append(base)
                base += 4
                mesh.vpos += 4 * VERTEX_BYTES
                mesh.ipos += 12
                written += 1
                i += 1
            a.ias.append({'pair': mesh.pair, 'start': start, 'count': written * 6, 'bases': quads,
                          'frame': mesh.frame})
            if i >= len(self.particles):
                break
        if not self.particles and not self.active and not self.finish_blocked:
            self.finished = True


class Scene:
    """Root "parent" (translation only) and emitter nodes below it."""

    def __init__(self):
        self.parent = [0.0, 0.0]
        self.nodes = {}
        self.invalid = set()

    def pose(self, frame_pose):
        if 'parent' in frame_pose:
            self.parent = [f32(c) for c in frame_pose['parent']]
        for k, n in frame_pose.get('nodes', {}).items():
            self.nodes[int(k)] = [f32(c) for c in n]
        for k in frame_pose.get('invalidate', []):
            self.invalid.add(int(k))

    def valid(self, k):
        return k not in self.invalid

    def position(self, k):
        x, y = self.nodes[k][0], self.nodes[k][1]
        return [x, y, 0.0]

    def rotation(self, k):
        return (0.0, 0.0, self.nodes[k][2], self.nodes[k][3])

    def world_rotation(self, k):
        return self.rotation(k)  # the parent never turns

    def world_translation(self, k):
        return [f32(self.nodes[k][0] + self.parent[0]), f32(self.nodes[k][1] + self.parent[1])]

    def parent_world(self):
        m = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]
        m[12], m[13] = self.parent[0], self.parent[1]
        return m


def node_pose(x, y, degrees=0.0):
    half = math.radians(degrees) / 2
    return [x, y, f32(math.sin(half)), f32(math.cos(half))]


def run(case):
    global RANDOM
    RANDOM = MT19937(case.get('seed', 5489))
    scene = Scene()
    scene.pose(case.get('poses', {}).get('0', {}))
    sims = [Simulator(spec) for spec in case['simulators']]
    mesh = Mesh()
    counts = []
    checks = {}
    frames = case['frames']
    wanted = set(case.get('check', [len(frames)]))
    for f, dt in enumerate(frames, start=1):
        scene.pose(case.get('poses', {}).get(str(f), {}))
        mesh.rewind()
        for sim in sims:
            sim.render(f32(dt), scene, mesh)
        counts.append([len(sim.particles) for sim in sims])
        if f in wanted:
            checks[str(f)] = [snapshot(sim, mesh) for sim in sims]
    return counts, checks


def snapshot(sim, mesh):
    ias = []
    for ia in sim.assembler.ias:
        entry = {'pair': ia['pair'], 'start': ia['start'], 'count': ia['count']}
        bases = ia['bases']
        if ia['pair'] == mesh.pair and ia['frame'] == mesh.frame:
            # Large ranges: their first and last quads.
            picked = range(len(bases)) if len(bases) <= 24 else list(range(3)) + list(range(len(bases) - 3, len(bases)))
            entry['quads'] = [[q, [mesh.vertices[bases[q] + k] for k in range(4)]] for q in picked]
        ias.append(entry)
    return {
        'count': len(sim.particles), 'active': sim.active, 'finished': sim.finished,
        'elapsed': sim.elapsed, 'accumulator': sim.acc, 'useModel': sim.assembler.use_model,
        'world': sim.assembler.world, 'ias': ias,
    }


def moving_parent(frames, step):
    return {str(f): {'parent': [step * f, 0.0]} for f in range(1, frames + 1)}


def cases():
    steady = [0.0333] * 14
    base_gravity = {'life': 10, 'startSize': 4, 'endSize': -1, 'speed': 30, 'totalParticles': 100,
                    'startColor': [255, 128, 0, 255], 'endColor': [255, 128, 0, 255]}
    one = {'node': 0}
    at = {'0': {'nodes': {'0': node_pose(40, 30)}}}
    out = []

    def add(name, frames, settings, **extra):
        case = {'name': name, 'frames': frames, 'poses': extra.pop('poses', at),
                'simulators': extra.pop('simulators', None) or [dict(one, settings=settings)]}
        case.update(extra)
        out.append(case)

    add('rate_10_emits_in_frames_4_7_10_13', steady, dict(base_gravity, emissionRate=10), check=[3, 4, 13])
    add('rate_1000_stops_at_the_limit_of_5', [0.0333] * 3,
        dict(base_gravity, emissionRate=1000, life=1, totalParticles=5), check=[1, 3])
    add('long_frames_count_as_0_0333', [0.5, 0.5], dict(base_gravity, emissionRate=20, endSize=12))
    add('life_0_is_never_drawn', [0.016, 0.0333, 0.001], dict(base_gravity, emissionRate=200, life=0),
        check=[1, 2, 3])
    add('radius_mode_starts_at_minus_100_0', [0.0333] * 5,
        dict(base_gravity, emitterMode=1, emissionRate=40, startRadius=100, endRadius=-1, rotatePerS=0))
    add('rotation_follows_direction_at_90_degrees', [0.0333] * 5,
        dict(base_gravity, emissionRate=40, angle=90, speed=50, rotationIsDir=True, aspectRatio=2, startSize=10))
    for ratio in (2, 0.5):
        add('aspect_ratio_%s' % str(ratio).replace('.', '_'), [0.0333] * 5,
            dict(base_gravity, emissionRate=40, speed=0, startSize=10, aspectRatio=ratio))
    add('colours_clamp_and_truncate', [0.0333] * 12,
        dict(base_gravity, emissionRate=40, speed=0, life=10, startColor=[200, 250, 10, 255],
             startColorVar=[100, 0, 0, 0], endColor=[255, 0, 12, 255]), seed=7)
    for pt in (0, 1, 2):
        add('position_type_%d_under_a_moving_parent' % pt, [0.0333] * 10,
            dict(base_gravity, emissionRate=40, positionType=pt, speed=5),
            poses=dict(moving_parent(10, 10.0), **{'0': {'nodes': {'0': node_pose(5, 5)}}}))
    for pt in (0, 1):
        add('node_turned_120_degrees_emits_along_60_type_%d' % pt, [0.0333] * 5,
            dict(base_gravity, emissionRate=40, positionType=pt, speed=60),
            poses={'0': {'parent': [3, 4], 'nodes': {'0': node_pose(10, 20, 120)}}})
    add('everything_varies_in_gravity_mode', [0.0333] * 8,
        {'emissionRate': 60, 'totalParticles': 40, 'life': 2, 'lifeVar': 1, 'sourcePos': [3, -2, 0],
         'posVar': [6, 4, 0], 'startColor': [120, 130, 140, 200], 'startColorVar': [60, 60, 60, 55],
         'endColor': [20, 200, 90, 0], 'endColorVar': [20, 50, 90, 0], 'startSize': 8, 'startSizeVar': 3,
         'endSize': 2, 'endSizeVar': 1, 'startSpin': 30, 'startSpinVar': 20, 'endSpin': 200, 'endSpinVar': 40,
         'angle': 45, 'angleVar': 30, 'speed': 60, 'speedVar': 20, 'radialAccel': 30, 'radialAccelVar': 10,
         'tangentialAccel': -40, 'tangentialAccelVar': 15, 'gravity': [0, -50, 0], 'aspectRatio': 1.5},
        seed=12345)
    add('everything_varies_in_radius_mode', [0.0333] * 8,
        {'emitterMode': 1, 'emissionRate': 60, 'totalParticles': 40, 'life': 2, 'lifeVar': 1,
         'startColor': [200, 100, 50, 255], 'startColorVar': [40, 40, 40, 0], 'endColor': [0, 0, 255, 0],
         'endColorVar': [0, 0, 0, 0], 'startSize': 6, 'startSizeVar': 2, 'endSize': -1, 'startSpin': 0,
         'startSpinVar': 90, 'endSpin': 0, 'endSpinVar': 90, 'angle': 10, 'angleVar': 180, 'startRadius': 20,
         'startRadiusVar': 10, 'endRadius': -1, 'endRadiusVar': 50, 'rotatePerS': 90, 'rotatePerSVar': 45,
         'aspectRatio': 0.75}, seed=99)
    add('two_simulators_share_one_buffer', [0.0333] * 6, None, simulators=[
        {'node': 0, 'settings': dict(base_gravity, emissionRate=60)},
        {'node': 1, 'settings': dict(base_gravity, emissionRate=90, startColor=[0, 255, 0, 255])}],
        poses={'0': {'nodes': {'0': node_pose(-10, 0), '1': node_pose(10, 0)}}})
    big = dict(base_gravity, emissionRate=1e6, life=5, speed=1)
    add('a_pair_filling_mid_frame_moves_to_the_next', [0.0333] * 2, None, simulators=[
        {'node': 0, 'settings': dict(big, totalParticles=10000)},
        {'node': 1, 'settings': dict(big, totalParticles=8000, startColor=[0, 0, 255, 255])}],
        poses={'0': {'nodes': {'0': node_pose(-10, 0), '1': node_pose(10, 0)}}})
    add('more_than_16383_particles_draw_in_chunks', [0.0333] * 3, dict(big, emissionRate=1e7, totalParticles=20000),
        check=[1, 2, 3])
    add('an_infinite_rate_emits_a_bounded_number_a_frame', [0.0333] * 2,
        dict(base_gravity, emissionRate='Infinity', totalParticles=-1, life=1, speed=0), check=[1, 2])
    add('an_invalidated_node_freezes_the_simulator', [0.0333] * 6, dict(base_gravity, emissionRate=60),
        poses={'0': {'nodes': {'0': node_pose(40, 30)}}, '4': {'invalidate': [0]}}, check=[3, 4, 6])
    return out


def build():
    result = []
    for case in cases():
        for spec in case['simulators']:
            spec['settings'] = dict(QUIET, **spec['settings'])
        counts, checks = run(case)
        result.append(dict(case, counts=counts, expect=checks))
    return json.dumps({'cases': result}, indent=1, sort_keys=True) + '\n'


# samples/hello/particles.js on the 1334x750 screen; the sample's frames are
# 1/60 s each.
SAMPLE = {
    'emitterMode': 1, 'emissionRate': 8, 'totalParticles': 32, 'life': 2, 'startRadius': 0, 'endRadius': 90,
    'rotatePerS': 180, 'startSize': 26, 'endSize': 8, 'startColor': [255, 230, 40, 255],
    'endColor': [255, 40, 0, 0], 'startColorVar': [0, 0, 0, 0], 'endColorVar': [0, 0, 0, 0],
}
SAMPLE_SCREEN = (1334, 750)
SAMPLE_BACKGROUND = (41, 20, 66)  # the sample's clear colour after its 100 ticks


def sample(ticks=100):
    global RANDOM
    RANDOM = MT19937(5489)  # unused: nothing varies
    w, h = SAMPLE_SCREEN
    scene = Scene()
    scene.pose({'nodes': {'0': [w / 2 - 154, h / 2 - 110, 0.0, 1.0]}})
    sim = Simulator({'node': 0, 'settings': SAMPLE})
    mesh = Mesh()
    for _ in range(ticks):
        mesh.rewind()
        sim.render(f32(1.0 / 60), scene, mesh)
    sparks = []
    for p in sim.particles:
        q = sim.quad(p)
        cx, cy = (q[0][0] + q[3][0]) / 2, (q[0][1] + q[3][1]) / 2
        sparks.append((w / 2 + cx, h / 2 - cy, q[1][0] - q[0][0], p.color))
    print('pixel x, y   size   r, g, b, a   over the background   clear of the others')
    for x, y, size, c in sorted(sparks, key=lambda s: -s[3][3]):
        a = c[3] / 255
        seen = [round(c[k] * a + SAMPLE_BACKGROUND[k] * (1 - a)) for k in range(3)]
        # No other dot reaches within 2 pixels of this one's middle.
        clear = all(math.hypot(x - x2, y - y2) > size2 / 2 + 2 for x2, y2, size2, _ in sparks if (x2, y2) != (x, y))
        print('%7.1f %6.1f %6.1f   %3d %3d %3d %3d   %3d %3d %3d   %s' % (x, y, size, c[0], c[1], c[2], c[3],
                                                                    seen[0], seen[1], seen[2], clear))


def main():
    if '--sample' in sys.argv[1:]:
        sample()
        return 0
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fixtures', 'frames.json')
    text = build()
    if '--check' in sys.argv[1:]:
        with open(path) as f:
            if f.read() != text:
                print('fixtures/frames.json is stale: run engine/particle/tests/reference.py')
                return 1
        return 0
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
