#!/usr/bin/env python3
"""Reference model of a posed Spine skeleton's pixels, for the pixel test.

Written from the format's description (bone world transforms, region
attachment quads, rotate timelines, slot colours and blend modes),
independently of the C++ code. It poses a hand-made skeleton at a few times
and writes what the 32 x 32 view must show into fixtures/poses.json, with
the skeleton, the atlas and the page's painted regions the test builds.

    pose_reference.py           rewrite the fixture
    pose_reference.py --check   exit 1 when the fixture differs from a fresh run
    pose_reference.py --sample  where the arm of samples/hello/skeleton.js lies
                                after the sample's 100 ticks, in screenshot
                                pixels, real time and cached

Standard library only. The skeleton sits at the view's origin on a node
with the identity transform; only the normal transform mode, unweighted
region attachments and linear rotate keys are modelled.
"""

import json
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'middleware', 'tests', 'support'))
import pixel_model as pm  # noqa: E402

SAMPLE = os.path.join(HERE, '..', '..', '..', 'samples', 'hello', 'skeleton.js')
SAMPLE_TICKS = 100  # each a frame of 1/60 s

# The page: 16 x 16 texels. Each region has a top colour and a bottom
# colour, half its rows each (the same but for the flag): a drawing upside
# down shows them swapped.
PAGE = {'width': 16, 'height': 16}
GREEN, RED, PURPLE = (40, 200, 60, 255), (220, 40, 30, 255), (200, 0, 160, 255)
REGIONS = {
    'body': {'x': 0, 'y': 0, 'width': 4, 'height': 4, 'top': GREEN, 'bottom': GREEN},
    'arm': {'x': 6, 'y': 0, 'width': 4, 'height': 4, 'top': RED, 'bottom': RED},
    'glow': {'x': 0, 'y': 6, 'width': 4, 'height': 4, 'top': PURPLE, 'bottom': PURPLE},
    'flag': {'x': 6, 'y': 6, 'width': 4, 'height': 4, 'top': (250, 230, 40, 255), 'bottom': (40, 60, 230, 255)},
}

# A body on the root, an arm on a bone that turns a quarter turn in 1 s, a
# half transparent additive glow drawn over both, and a mesh flag on the
# root, its region's top rows on top.
SKELETON = {
    'skeleton': {'spine': '3.8.99'},
    'bones': [
        {'name': 'root', 'x': 10, 'y': 12},
        {'name': 'arm', 'parent': 'root', 'length': 14},
    ],
    'slots': [
        {'name': 'body', 'bone': 'root', 'attachment': 'body'},
        {'name': 'arm', 'bone': 'arm', 'attachment': 'arm'},
        {'name': 'glow', 'bone': 'root', 'attachment': 'glow', 'color': 'ffffff80', 'blend': 'additive'},
        {'name': 'flag', 'bone': 'root', 'attachment': 'flag'},
    ],
    'skins': [{'name': 'default', 'attachments': {
        'body': {'body': {'width': 10, 'height': 10}},
        'arm': {'arm': {'x': 11, 'width': 14, 'height': 4}},
        'glow': {'glow': {'x': 5, 'y': -4, 'width': 8, 'height': 8}},
        'flag': {'flag': {'type': 'mesh', 'vertices': [12, -11, 20, -11, 20, -4, 12, -4],
                          'uvs': [0, 1, 1, 1, 1, 0, 0, 0], 'triangles': [0, 1, 2, 0, 2, 3], 'hull': 4}},
    }}],
    'animations': {'turn': {'bones': {'arm': {'rotate': [{'angle': 0}, {'time': 1, 'angle': 90}]}}}},
}

# Real-time displays after one update of `time`; cached displays showing
# frame `frame`, the pose after frame + 1 steps of the frame interval. The
# node stands at (x, y) with a scale; batched displays move their vertices
# by it, the others leave it to the renderer.
CASES = [
    {'name': 'realtime_quarter', 'display': 'realtime', 'time': 0.25, 'premultiplied': False},
    {'name': 'realtime_half_batched_on_a_moved_node', 'display': 'realtime', 'time': 0.5, 'premultiplied': True,
     'node': [3, -2, 1], 'batch': True},
    {'name': 'realtime_after_the_end', 'display': 'realtime', 'time': 1.5, 'premultiplied': False},
    {'name': 'cached_quarter_batched', 'display': 'cached', 'frame': 14, 'premultiplied': True, 'batch': True},
    {'name': 'cached_three_quarters_on_a_smaller_node', 'display': 'cached', 'frame': 44, 'premultiplied': False,
     'node': [-2, 1, 0.8]},
]
PLAIN_NODE = {'node': [0, 0, 1], 'batch': False}


def atlas_text():
    lines = ['', 'a.png', 'size: %d,%d' % (PAGE['width'], PAGE['height']), 'format: RGBA8888',
             'filter: Nearest,Nearest', 'repeat: none']
    for name, r in REGIONS.items():
        lines += [name, '  rotate: false', '  xy: %d, %d' % (r['x'], r['y']),
                  '  size: %d, %d' % (r['width'], r['height']), '  orig: %d, %d' % (r['width'], r['height']),
                  '  offset: 0, 0', '  index: -1']
    return '\n'.join(lines) + '\n'


def cosd(deg):
    return math.cos(math.radians(deg))


def sind(deg):
    return math.sin(math.radians(deg))


def color(hex_text):
    return [int(hex_text[k:k + 2], 16) / 255.0 for k in range(0, 8, 2)]


def rotate_offset(keys, t):
    """A rotate timeline's offset at time t: linear between keys, held after the last."""
    if t < keys[0].get('time', 0):
        return 0.0
    if t >= keys[-1].get('time', 0):
        return keys[-1].get('angle', 0)
    for k in range(1, len(keys)):
        t1 = keys[k].get('time', 0)
        if t < t1:
            t0 = keys[k - 1].get('time', 0)
            r0, r1 = keys[k - 1].get('angle', 0), keys[k].get('angle', 0)
            p = (t - t0) / (t1 - t0)
            diff = r1 - r0
            diff -= 360 * (16384 - int(16384.499999999996 - diff / 360))
            return r0 + diff * p
    return keys[-1].get('angle', 0)


def pose(skeleton, animation, t):
    """World transforms (a, b, c, d, worldX, worldY) of every bone at time t."""
    timelines = skeleton['animations'][animation]['bones']
    world = {}
    for bone in skeleton['bones']:
        rot = bone.get('rotation', 0)
        if 'rotate' in timelines.get(bone['name'], {}):
            rot += rotate_offset(timelines[bone['name']]['rotate'], t)
        sx, sy = bone.get('scaleX', 1), bone.get('scaleY', 1)
        shx, shy = bone.get('shearX', 0), bone.get('shearY', 0)
        la, lb = cosd(rot + shx) * sx, cosd(rot + 90 + shy) * sy
        lc, ld = sind(rot + shx) * sx, sind(rot + 90 + shy) * sy
        x, y = bone.get('x', 0), bone.get('y', 0)
        if 'parent' not in bone:
            world[bone['name']] = (la, lb, lc, ld, x, y)
            continue
        pa, pb, pc, pd, px, py = world[bone['parent']]
        world[bone['name']] = (pa * la + pb * lc, pa * lb + pb * ld, pc * la + pd * lc, pc * lb + pd * ld,
                               pa * x + pb * y + px, pc * x + pd * y + py)
    return world


def region_quad(bone_world, attachment):
    """The four world corners of an untrimmed region attachment."""
    w, h = attachment['width'], attachment['height']
    sx, sy = attachment.get('scaleX', 1), attachment.get('scaleY', 1)
    rot = attachment.get('rotation', 0)
    ox, oy = attachment.get('x', 0), attachment.get('y', 0)
    a, b, c, d, wx, wy = bone_world
    corners = []
    for lx, ly in ((-w / 2 * sx, -h / 2 * sy), (-w / 2 * sx, h / 2 * sy), (w / 2 * sx, h / 2 * sy),
                   (w / 2 * sx, -h / 2 * sy)):
        x = lx * cosd(rot) - ly * sind(rot) + ox
        y = lx * sind(rot) + ly * cosd(rot) + oy
        corners.append((a * x + b * y + wx, c * x + d * y + wy))
    return corners


def blend_factors(mode, premultiplied):
    if mode == 'additive':
        return (pm.ONE if premultiplied else pm.SRC_ALPHA, pm.ONE)
    if mode == 'multiply':
        return (pm.DST_COLOR, pm.ONE_MINUS_SRC_ALPHA)
    if mode == 'screen':
        return (pm.ONE, pm.ONE_MINUS_SRC_COLOR)
    return (pm.ONE if premultiplied else pm.SRC_ALPHA, pm.ONE_MINUS_SRC_ALPHA)


def vertex_color(slot, premultiplied, tint):
    """Light colour bytes of a slot's vertices: the skeleton's colour `tint`
    times the slot's (node and attachment colours white)."""
    r, g, b, a = [s * t for s, t in zip(color(slot.get('color', 'ffffffff')), tint)]
    alpha = a * 255
    m = alpha if premultiplied else 255
    return tuple(int(v) for v in (m * r, m * g, m * b, alpha))


def outline(bone_world, attachment):
    """An attachment's world outline and the v texture coordinates of its
    points (0 at the region's top row): a region's four corners, or an
    unweighted mesh's vertices (which must go round it)."""
    if attachment.get('type', 'region') == 'mesh':
        a, b, c, d, wx, wy = bone_world
        v = attachment['vertices']
        return [(a * x + b * y + wx, c * x + d * y + wy) for x, y in zip(v[0::2], v[1::2])], attachment['uvs'][1::2]
    return region_quad(bone_world, attachment), [1, 0, 0, 1]


def named_layers(skeleton, regions, animation, t, premultiplied, tint=(1, 1, 1, 1)):
    """(slot name, layer) of every slot showing an attachment, in draw order;
    `regions` are the atlas regions by name, with their colours."""
    world = pose(skeleton, animation, t)
    skin = skeleton['skins'][0]['attachments']
    out = []
    for slot in skeleton['slots']:
        if slot.get('attachment') is None:
            continue
        attachment = skin[slot['name']][slot['attachment']]
        points, vs = outline(world[slot['bone']], attachment)
        region = regions[attachment.get('path', slot['attachment'])]
        out.append((slot['name'], pm.Layer(pm.row_halves(points, vs, region), vertex_color(slot, premultiplied, tint),
                                           blend_factors(slot.get('blend', 'normal'), premultiplied))))
    return out


def layers(t, premultiplied):
    return [layer for _, layer in named_layers(SKELETON, REGIONS, 'turn', t, premultiplied)]


def pose_time(case):
    if case['display'] == 'cached':
        return (case['frame'] + 1) * pm.FRAME_INTERVAL
    return case['time']


def build():
    scene = {
        'skeleton': json.dumps(SKELETON, sort_keys=True),
        'atlas': atlas_text(),
        'page': dict(PAGE, rects=pm.page_rects(REGIONS.values())),
    }
    cases = [dict(PLAIN_NODE, animation='turn', **case) for case in CASES]
    return pm.fixture_text(scene, [(case, pm.placed(layers(pose_time(case), case['premultiplied']), case['node']))
                                   for case in cases])


def sample():
    text = open(SAMPLE).read()
    skeleton = pm.js_object(text, 'JSON.stringify(')
    if 'return [255, 255, 255, 255]' not in text:
        raise SystemExit('the sample page is no longer plain white')
    white = {name: {'top': (255,) * 4, 'bottom': (255,) * 4} for name in re.findall(r"path: '(\w+)'", text)}
    animation = re.search(r"live\.setAnimation\(0, '(\w+)'", text).group(1)
    duration = max(k.get('time', 0) for bone in skeleton['animations'][animation]['bones'].values()
                   for keys in bone.values() for k in keys)
    y, scale = re.search(r'height / 2 - (\d+), 0, ([\d.]+)\)', text).groups()
    live_x, cached_x = [int(x) for x in re.findall(r'holder\((\d+)\)', text)]
    # The real-time copy's skeleton colour, and the slots it empties.
    tint = [1.0, 1.0, 1.0, 1.0]
    for channel, value in re.findall(r'tint\.([rgba]) = ([\d.]+);', text):
        tint['rgba'.index(channel)] = float(value)
    emptied = re.findall(r"findSlot\('(\w+)'\)\.setAttachment\(null\)", text)
    live = dict(skeleton, slots=[dict(slot, attachment=None) if slot['name'] in emptied else slot
                                 for slot in skeleton['slots']])
    real_time = math.fmod(pm.clock(SAMPLE_TICKS), duration)
    frame, cached_time = pm.cached_frame(SAMPLE_TICKS, duration)
    print('real time: animation time %.4f, tint %s, emptied %s; cached: frame %d, animation time %.4f' % (
        real_time, tint, emptied or 'none', frame, cached_time))
    pm.print_regions([
        ('real time', (live_x, int(y), float(scale)), named_layers(live, white, animation, real_time, False, tint)),
        ('cached', (cached_x, int(y), float(scale)), named_layers(skeleton, white, animation, cached_time, False)),
    ])


def main():
    if '--sample' in sys.argv[1:]:
        sample()
        return 0
    return pm.write_fixture(build, os.path.join(HERE, 'fixtures', 'poses.json'), __file__, sys.argv[1:])


if __name__ == '__main__':
    sys.exit(main())
