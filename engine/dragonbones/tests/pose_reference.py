#!/usr/bin/env python3
"""Reference model of a posed DragonBones armature's pixels, for the pixel test.

Written from the format's description (bone and display transforms in the
data's y-down space, image pivots, mesh vertices and uvs, rotate frames),
independently of the C++ code. It poses a hand-made armature at a few times
and writes what the 32 x 32 view must show into fixtures/poses.json, with
the skeleton and atlas data and the page the test paints.

    pose_reference.py           rewrite the fixture
    pose_reference.py --check   exit 1 when the fixture differs from a fresh run

Standard library only. The data is y-down and the view y-up: a data point
(x, y) of the armature shows at (x, -y) on a node with the identity
transform, so an image keeps its top texture row at the top of the view.
Only bones that inherit everything, linear rotate frames, unweighted meshes
and opaque slots are modelled.
"""

import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'middleware', 'tests', 'support'))
import pixel_model as pm  # noqa: E402

FRAME_INTERVAL = 1.0 / 60  # one cached frame

# The page, 32 x 32 texels, top row first. Each region has a top colour and
# a bottom colour, half its rows each: a drawing upside down shows them
# swapped.
PAGE = {'width': 32, 'height': 32}
REGIONS = {
    'flag': {'x': 0, 'y': 0, 'width': 10, 'height': 10, 'top': (240, 200, 0, 255), 'bottom': (0, 80, 220, 255)},
    'band': {'x': 12, 'y': 0, 'width': 8, 'height': 6, 'top': (220, 30, 40, 255), 'bottom': (30, 200, 90, 255)},
}

# An image on the root and a mesh band on an arm that turns a quarter turn
# counter-clockwise on screen (-90 in the y-down data) over 30 frames at 30
# per second.
BAND = {'vertices': [6, -3, 20, -3, 20, 3, 6, 3], 'uvs': [0, 0, 1, 0, 1, 1, 0, 1], 'triangles': [0, 1, 2, 0, 2, 3]}
SKELETON = {
    'name': 'pose', 'version': '5.5', 'frameRate': 30,
    'armature': [{
        'name': 'arm', 'frameRate': 30,
        'bone': [{'name': 'root', 'transform': {'x': 9, 'y': -9}}, {'name': 'arm', 'parent': 'root'}],
        'slot': [{'name': 'flag', 'parent': 'root'}, {'name': 'band', 'parent': 'arm'}],
        'skin': [{'name': '', 'slot': [
            {'name': 'flag', 'display': [{'name': 'flag'}]},
            {'name': 'band', 'display': [dict(BAND, name='band', type='mesh', width=14, height=6)]},
        ]}],
        'animation': [{'name': 'swing', 'duration': 30, 'playTimes': 1, 'bone': [
            {'name': 'arm', 'rotateFrame': [{'duration': 30, 'tweenEasing': 0}, {'duration': 0, 'rotate': -90}]},
        ]}],
    }],
}
ARMATURE = SKELETON['armature'][0]

# Real-time displays stopped at `time`; cached displays showing frame
# `frame`, the pose after frame + 1 steps of the frame interval.
CASES = [
    {'name': 'realtime_start', 'display': 'realtime', 'time': 0.0},
    {'name': 'realtime_third', 'display': 'realtime', 'time': 1.0 / 3},
    {'name': 'realtime_end', 'display': 'realtime', 'time': 1.0},
    {'name': 'realtime_past_the_end_wraps', 'display': 'realtime', 'time': 1.5},
    {'name': 'cached_half', 'display': 'cached', 'frame': 29},
    {'name': 'cached_last', 'display': 'cached', 'frame': 59},
]


def atlas():
    return {'name': 'pose', 'imagePath': 'pose.png', 'width': PAGE['width'], 'height': PAGE['height'],
            'SubTexture': [{'name': name, 'x': r['x'], 'y': r['y'], 'width': r['width'], 'height': r['height']}
                           for name, r in REGIONS.items()]}


def page_rects():
    """The regions' texels: the top half of the rows, then the bottom half."""
    rects = []
    for r in REGIONS.values():
        half = r['height'] // 2
        rects.append({'xy': [r['x'], r['y']], 'size': [r['width'], half], 'rgba': list(r['top'])})
        rects.append({'xy': [r['x'], r['y'] + half], 'size': [r['width'], r['height'] - half],
                      'rgba': list(r['bottom'])})
    return rects


def transform_matrix(t):
    """(a, b, c, d, tx, ty) of a data transform: x' = a x + c y + tx, y' = b x + d y + ty."""
    if 'skX' in t or 'skY' in t:
        rotation, skew = t.get('skY', 0), t.get('skX', 0) - t.get('skY', 0)
    else:
        rotation, skew = t.get('rotate', 0), t.get('skew', 0)
    r, s = math.radians(rotation), math.radians(rotation + skew)
    sx, sy = t.get('scX', 1), t.get('scY', 1)
    return (math.cos(r) * sx, math.sin(r) * sx, -math.sin(s) * sy, math.cos(s) * sy, t.get('x', 0), t.get('y', 0))


def followed_by(m, parent):
    """m applied first, then parent."""
    a, b, c, d, tx, ty = m
    pa, pb, pc, pd, ptx, pty = parent
    return (a * pa + b * pc, a * pb + b * pd, c * pa + d * pc, c * pb + d * pd,
            pa * tx + pc * ty + ptx, pb * tx + pd * ty + pty)


def rotate_offset(frames, t, frame_rate):
    """A rotate timeline's offset in degrees at time t: linear frames, the last held."""
    start = 0
    for k, f in enumerate(frames[:-1]):
        length = f.get('duration', 1)
        if t * frame_rate < start + length:
            r0, r1 = f.get('rotate', 0), frames[k + 1].get('rotate', 0)
            return r0 + (r1 - r0) * (t * frame_rate - start) / length
        start += length
    return frames[-1].get('rotate', 0)


def pose(t):
    """Global y-down matrices of the bones, the animation at time t."""
    timelines = {b['name']: b for b in ARMATURE['animation'][0]['bone']}
    world = {}
    for bone in ARMATURE['bone']:
        transform = dict(bone.get('transform', {}))
        if bone['name'] in timelines:
            transform['rotate'] = transform.get('rotate', 0) + rotate_offset(
                timelines[bone['name']]['rotateFrame'], t, ARMATURE['frameRate'])
        local = transform_matrix(transform)
        world[bone['name']] = followed_by(local, world[bone['parent']]) if 'parent' in bone else local
    return world


def to_view(m, points):
    """Data points through a y-down matrix, then into the y-up view."""
    a, b, c, d, tx, ty = m
    return [(a * x + c * y + tx, -(b * x + d * y + ty)) for x, y in points]


def rect(left, top, right, bottom):
    return [(left, top), (right, top), (right, bottom), (left, bottom)]


def pieces(slot_matrix, display):
    """Each display as its halves in data space: (polygon, texel colour)."""
    region = REGIONS[display.get('path', display['name'])]
    if display.get('type', 'image') == 'mesh':
        xs, ys = display['vertices'][0::2], display['vertices'][1::2]
        left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
    else:
        pivot = display.get('pivot', {'x': 0.5, 'y': 0.5})
        left, top = -pivot['x'] * region['width'], -pivot['y'] * region['height']
        right, bottom = left + region['width'], top + region['height']
    middle = (top + bottom) / 2
    return [(to_view(slot_matrix, rect(left, top, right, middle)), region['top']),
            (to_view(slot_matrix, rect(left, middle, right, bottom)), region['bottom'])]


def layers(t):
    world = pose(t)
    skin = {s['name']: s['display'][0] for s in ARMATURE['skin'][0]['slot']}
    out = []
    for slot in ARMATURE['slot']:
        display = skin[slot['name']]
        matrix = followed_by(transform_matrix(display.get('transform', {})), world[slot['parent']])
        out.append(pm.Layer(pieces(matrix, display), (255, 255, 255, 255), (pm.SRC_ALPHA, pm.ONE_MINUS_SRC_ALPHA)))
    return out


def stop_position(t):
    """Where a play stopped at time t stands: times past the end wrap, the
    end itself stays just inside."""
    duration = ARMATURE['animation'][0]['duration'] / ARMATURE['frameRate']
    if t < 0:
        return duration - math.fmod(t, duration)
    if t == duration:
        return duration - 0.000001
    return math.fmod(t, duration) if t > duration else t


def pose_time(case):
    if case['display'] == 'cached':
        return (case['frame'] + 1) * FRAME_INTERVAL
    return stop_position(case['time'])


def build():
    scene = {
        'skeleton': json.dumps(SKELETON, sort_keys=True),
        'atlas': json.dumps(atlas(), sort_keys=True),
        'page': dict(PAGE, rects=page_rects()),
    }
    names = {'armature': ARMATURE['name'], 'animation': ARMATURE['animation'][0]['name']}
    return pm.fixture_text(scene, [(dict(case, **names), layers(pose_time(case))) for case in CASES])


def main():
    return pm.write_fixture(build, os.path.join(HERE, 'fixtures', 'poses.json'), __file__, sys.argv[1:])


if __name__ == '__main__':
    sys.exit(main())
