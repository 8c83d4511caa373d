#!/usr/bin/env python3
"""Reference model of a posed DragonBones armature's pixels, for the pixel test.

Written from the format's description (bone and display transforms in the
data's y-down space, image pivots, mesh vertices and uvs, rotate frames),
independently of the C++ code. It poses a hand-made armature at a few times
and writes what the 32 x 32 view must show into fixtures/poses.json, with
the skeleton and atlas data and the page the test paints.

    pose_reference.py           rewrite the fixture
    pose_reference.py --check   exit 1 when the fixture differs from a fresh run
    pose_reference.py --sample  where the arm of samples/hello/armature.js lies
                                after the sample's 100 ticks, in screenshot
                                pixels, real time and cached

Standard library only. The data is y-down and the view y-up: a data point
(x, y) of the armature shows at (x, -y) on a node with the identity
transform, so an image keeps its top texture row at the top of the view.
Only bones that inherit everything, linear rotate frames, unweighted meshes
and opaque slots are modelled.
"""

import json
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'middleware', 'tests', 'support'))
import pixel_model as pm  # noqa: E402

SAMPLE = os.path.join(HERE, '..', '..', '..', 'samples', 'hello', 'armature.js')
SAMPLE_TICKS = 100  # each a frame of 1/60 s
SAMPLE_HEIGHT = 750  # of the screenshot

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
# `frame`, the pose after frame + 1 steps of the frame interval. The node
# stands at (x, y) with a scale; batched displays move their vertices by it,
# the others leave it to the renderer.
CASES = [
    {'name': 'realtime_start', 'display': 'realtime', 'time': 0.0},
    {'name': 'realtime_third_batched_on_a_moved_node', 'display': 'realtime', 'time': 1.0 / 3, 'node': [4, 2, 1],
     'batch': True},
    {'name': 'realtime_end', 'display': 'realtime', 'time': 1.0},
    {'name': 'realtime_past_the_end_wraps', 'display': 'realtime', 'time': 1.5},
    {'name': 'cached_half_batched_on_a_smaller_node', 'display': 'cached', 'frame': 29, 'node': [2, -1, 0.9],
     'batch': True},
    {'name': 'cached_last', 'display': 'cached', 'frame': 59},
]
PLAIN_NODE = {'node': [0, 0, 1], 'batch': False}


def atlas():
    return {'name': 'pose', 'imagePath': 'pose.png', 'width': PAGE['width'], 'height': PAGE['height'],
            'SubTexture': [{'name': name, 'x': r['x'], 'y': r['y'], 'width': r['width'], 'height': r['height']}
                           for name, r in REGIONS.items()]}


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
    """A rotate timeline's offset in degrees at time t. Each key frame's angle
    takes the short way from the one before; a frame without tweenEasing
    holds its value, tweenEasing 0 tweens linearly; the last is held."""
    angles = [frames[0].get('rotate', 0)]
    for f in frames[1:]:
        step = math.fmod(f.get('rotate', 0) - angles[-1], 360)
        step = step - 360 if step > 180 else step + 360 if step <= -180 else step
        angles.append(angles[-1] + step)
    start = 0
    for k, f in enumerate(frames[:-1]):
        length = f.get('duration', 1)
        if t * frame_rate < start + length:
            if f.get('tweenEasing') is None:
                return angles[k]
            if f['tweenEasing'] != 0 or 'curve' in f:
                raise ValueError('only linear tweens are modelled')
            return angles[k] + (angles[k + 1] - angles[k]) * (t * frame_rate - start) / length
        start += length
    return angles[-1]


def pose(armature, t):
    """Global y-down matrices of the bones, the first animation at time t."""
    timelines = {b['name']: b for b in armature['animation'][0]['bone']}
    if any(set(b) - {'name', 'rotateFrame'} for b in timelines.values()):
        raise ValueError('only rotate frames are modelled')
    world = {}
    for bone in armature['bone']:
        transform = dict(bone.get('transform', {}))
        if bone['name'] in timelines:
            transform['rotate'] = transform.get('rotate', 0) + rotate_offset(
                timelines[bone['name']]['rotateFrame'], t, armature['frameRate'])
        local = transform_matrix(transform)
        world[bone['name']] = followed_by(local, world[bone['parent']]) if 'parent' in bone else local
    return world


def to_view(m, points):
    """Data points through a y-down matrix, then into the y-up view."""
    a, b, c, d, tx, ty = m
    return [(a * x + c * y + tx, -(b * x + d * y + ty)) for x, y in points]


def outline(display, region):
    """A display's outline in the slot's data space, and its v texture
    coordinates (0 at the region's top row): a mesh's vertices (which must
    go round it), or an image's rectangle about its pivot."""
    if display.get('type', 'image') == 'mesh':
        v = display['vertices']
        return list(zip(v[0::2], v[1::2])), display['uvs'][1::2]
    pivot = display.get('pivot', {'x': 0.5, 'y': 0.5})
    left, top = -pivot['x'] * region['width'], -pivot['y'] * region['height']
    right, bottom = left + region['width'], top + region['height']
    return [(left, top), (right, top), (right, bottom), (left, bottom)], [0, 0, 1, 1]


def pieces(slot_matrix, display, region):
    """A display as (view polygon, texel colour) pieces."""
    points, vs = outline(display, region)
    return [(to_view(slot_matrix, polygon), texel) for polygon, texel in pm.row_halves(points, vs, region)]


def slot_color(slot):
    """The slot's colour bytes: its multipliers (percent) times 255."""
    c = slot.get('color', {})
    return tuple(int(c.get(k, 100) / 100 * 255) for k in ('rM', 'gM', 'bM', 'aM'))


def named_layers(armature, regions, t):
    """(slot name, layer) of every slot, in draw order, the animation at t."""
    world = pose(armature, t)
    skin = {s['name']: s['display'][0] for s in armature['skin'][0]['slot']}
    out = []
    for slot in armature['slot']:
        display = skin[slot['name']]
        region = regions[display.get('path', display['name'])]
        matrix = followed_by(transform_matrix(display.get('transform', {})), world[slot['parent']])
        out.append((slot['name'], pm.Layer(pieces(matrix, display, region), slot_color(slot),
                                           (pm.SRC_ALPHA, pm.ONE_MINUS_SRC_ALPHA))))
    return out


def layers(t):
    return [layer for _, layer in named_layers(ARMATURE, REGIONS, t)]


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
        return (case['frame'] + 1) * pm.FRAME_INTERVAL
    return stop_position(case['time'])


def build():
    scene = {
        'skeleton': json.dumps(SKELETON, sort_keys=True),
        'atlas': json.dumps(atlas(), sort_keys=True),
        'page': dict(PAGE, rects=pm.page_rects(REGIONS.values())),
    }
    names = {'armature': ARMATURE['name'], 'animation': ARMATURE['animation'][0]['name']}
    cases = [dict(PLAIN_NODE, **names, **case) for case in CASES]
    return pm.fixture_text(scene, [(case, pm.placed(layers(pose_time(case)), case['node'])) for case in cases])


def sample():
    text = open(SAMPLE).read()
    data = pm.js_object(text, 'var skeleton = JSON.stringify(')
    armature = data['armature'][0]
    # An armature without its own frame rate takes the data's (0 or none: 24).
    armature['frameRate'] = armature.get('frameRate') or data.get('frameRate') or 24
    atlas_data = pm.js_object(text, 'var atlas = JSON.stringify(')
    # The regions lie on the white rows of the page.
    if 'return y < 8 || (y >= 12 && x < 16) ? [255, 255, 255, 255]' not in text:
        raise SystemExit('the sample page is painted otherwise')
    white = (255, 255, 255, 255)
    regions = {r['name']: dict(r, top=white, bottom=white) for r in atlas_data['SubTexture']}
    y, scale = re.search(r'-height / 2 \+ (\d+), 0, ([\d.]+)\)', text).groups()
    live_x, cached_x = [int(x) for x in re.findall(r'holder\((\d+)\)', text)]
    duration = armature['animation'][0]['duration'] / armature['frameRate']
    real_time = math.fmod(pm.clock(SAMPLE_TICKS), duration)
    frame, cached_time = pm.cached_frame(SAMPLE_TICKS, duration)
    print('real time: animation time %.4f; cached: frame %d, animation time %.4f' % (real_time, frame, cached_time))
    node_y = SAMPLE_HEIGHT - int(y)
    pm.print_regions([
        ('real time', (live_x, node_y, float(scale)), named_layers(armature, regions, real_time)),
        ('cached', (cached_x, node_y, float(scale)), named_layers(armature, regions, cached_time)),
    ])


def main():
    if '--sample' in sys.argv[1:]:
        sample()
        return 0
    return pm.write_fixture(build, os.path.join(HERE, 'fixtures', 'poses.json'), __file__, sys.argv[1:])


if __name__ == '__main__':
    sys.exit(main())
