"""What a frame of middleware displays shows, pixel by pixel.

Shared by the pose references of the skeletal formats. A display draws
layers in order: each layer is a set of convex pieces in view pixels, each
piece one solid texel colour, with the layer's vertex colour and GL blend
factors. The view is the 32 x 32 test framebuffer (y up), cleared to opaque
black; the fragment colour is texel x vertex colour.

A pixel is judged at its centre. Pixels closer than MARGIN (a third of a pixel) to any piece's
edge are left out ('?'): rasterisation and filtering may go either way
there. Standard library only.
"""

import json
import math
import os
import re
import struct

VIEW = 32
FRAME_INTERVAL = 1.0 / 60  # a frame of the samples and of the displays' caches
MARGIN = 0.3

ONE = 'ONE'
SRC_ALPHA = 'SRC_ALPHA'
ONE_MINUS_SRC_ALPHA = 'ONE_MINUS_SRC_ALPHA'
ONE_MINUS_SRC_COLOR = 'ONE_MINUS_SRC_COLOR'
DST_COLOR = 'DST_COLOR'

BACKGROUND = '.'
UNSURE = '?'
# No 'c' or 'C': a run of them before the background's dot reads like a
# script namespace to anyone searching the tree for one.
_LETTERS = 'abdefghijklmnopqrstuvwxyzABDEFGHIJKLMNOPQRSTUVWXYZ0123456789'


class Layer:
    """One drawn attachment: pieces [(polygon, (r, g, b, a) texel bytes)],
    vertex colour bytes (r, g, b, a) and blend factors (source, destination)."""

    def __init__(self, pieces, vertex_color, blend):
        self.pieces = pieces
        self.vertex_color = vertex_color
        self.blend = blend


def page_rects(regions):
    """The texels of regions {x, y, width, height, top, bottom} of a page:
    the top half of each region's rows in its top colour, then the bottom
    half in its bottom colour."""
    rects = []
    for r in regions:
        half = r['height'] // 2
        rects.append({'xy': [r['x'], r['y']], 'size': [r['width'], half], 'rgba': list(r['top'])})
        rects.append({'xy': [r['x'], r['y'] + half], 'size': [r['width'], r['height'] - half],
                      'rgba': list(r['bottom'])})
    return rects


def clip(polygon, side):
    """The part of a convex polygon where the affine function side() <= 0."""
    out = []
    for k, p in enumerate(polygon):
        q = polygon[(k + 1) % len(polygon)]
        sp, sq = side(p), side(q)
        if sp <= 0:
            out.append(p)
        if sp * sq < 0:
            f = sp / (sp - sq)
            out.append((p[0] + f * (q[0] - p[0]), p[1] + f * (q[1] - p[1])))
    return out


def row_halves(points, vs, region):
    """A convex outline textured from a region, as (polygon, texel colour):
    where its v texture coordinates (0 at the region's top row) are below
    one half, the region's top colour, else its bottom colour; one piece
    when the two are the same."""
    if region['top'] == region['bottom']:
        return [(points, region['top'])]
    # v as an affine function of the position, through the first three
    # points; the texture must lie flat over the whole outline.
    (x0, y0), (x1, y1), (x2, y2) = points[:3]
    det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    ga = ((vs[1] - vs[0]) * (y2 - y0) - (vs[2] - vs[0]) * (y1 - y0)) / det
    gb = ((x1 - x0) * (vs[2] - vs[0]) - (x2 - x0) * (vs[1] - vs[0])) / det

    def v(p):
        return vs[0] + ga * (p[0] - x0) + gb * (p[1] - y0)

    if any(abs(v(p) - vk) > 1e-9 for p, vk in zip(points, vs)):
        raise ValueError('only flat texture maps are modelled')
    return [(clip(points, lambda p: v(p) - 0.5), region['top']), (clip(points, lambda p: 0.5 - v(p)), region['bottom'])]


def placed(layers, node):
    """The layers of a display on a node at (x, y) with a uniform scale:
    node = [x, y, scale]."""
    x, y, scale = node
    return [Layer([([(x + scale * px, y + scale * py) for px, py in polygon], texel) for polygon, texel in lay.pieces],
                  lay.vertex_color, lay.blend) for lay in layers]


def edge_distance(point, polygon):
    """Smallest signed distance from the point to the polygon's edge lines:
    positive inside a convex polygon (either winding), negative outside,
    where its size is a lower bound of the true distance."""
    area = 0.0
    n = len(polygon)
    for k in range(n):
        (x0, y0), (x1, y1) = polygon[k], polygon[(k + 1) % n]
        area += x0 * y1 - x1 * y0
    sign = 1.0 if area > 0 else -1.0
    best = math.inf
    for k in range(n):
        (x0, y0), (x1, y1) = polygon[k], polygon[(k + 1) % n]
        length = math.hypot(x1 - x0, y1 - y0)
        if length == 0:
            continue
        cross = (x1 - x0) * (point[1] - y0) - (y1 - y0) * (point[0] - x0)
        best = min(best, sign * cross / length)
    return best


def _factor(name, src, dst):
    if name == ONE:
        return (1.0,) * 4
    if name == SRC_ALPHA:
        return (src[3],) * 4
    if name == ONE_MINUS_SRC_ALPHA:
        return (1.0 - src[3],) * 4
    if name == ONE_MINUS_SRC_COLOR:
        return tuple(1.0 - c for c in src)
    if name == DST_COLOR:
        return dst
    raise ValueError(name)


def blend(dst, texel, vertex_color, factors):
    """GL's additive blend equation of one fragment over dst (floats 0..1)."""
    src = tuple(t / 255.0 * v / 255.0 for t, v in zip(texel, vertex_color))
    fs, fd = _factor(factors[0], src, dst), _factor(factors[1], src, dst)
    return tuple(min(1.0, s * a + d * b) for s, a, d, b in zip(src, fs, dst, fd))


def pixel(x, y, layers):
    """The rgb bytes at pixel (x, y) (y up), or None when it is too near an edge."""
    centre = (x + 0.5, y + 0.5)
    dst = (0.0, 0.0, 0.0, 1.0)
    for layer in layers:
        for polygon, texel in layer.pieces:
            d = edge_distance(centre, polygon)
            if abs(d) < MARGIN:
                return None
            if d > 0:
                dst = blend(dst, texel, layer.vertex_color, layer.blend)
                break
    return tuple(int(round(c * 255)) for c in dst[:3])


class Legend:
    """Letters for the colours a fixture's maps use, in order of first use."""

    def __init__(self):
        self.colors = {}

    def letter(self, rgb):
        if rgb is None:
            return UNSURE
        if rgb == (0, 0, 0):
            return BACKGROUND
        if rgb not in self.colors:
            self.colors[rgb] = _LETTERS[len(self.colors)]
        return self.colors[rgb]

    def as_json(self):
        return {letter: list(rgb) for rgb, letter in self.colors.items()}


def view_rows(layers, legend):
    """The view as rows of letters, top row first."""
    return [''.join(legend.letter(pixel(x, y, layers)) for x in range(VIEW)) for y in reversed(range(VIEW))]



def quad(transform, left, bottom, right, top):
    """Corners of a local rectangle through an affine map (a, b, c, d, tx, ty):
    x' = a x + b y + tx, y' = c x + d y + ty."""
    a, b, c, d, tx, ty = transform
    return [(a * x + b * y + tx, c * x + d * y + ty)
            for x, y in ((left, bottom), (left, top), (right, top), (right, bottom))]


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def clock(steps):
    """A float clock after that many frame intervals (the runtime keeps its
    times in single precision)."""
    t = 0.0
    for _ in range(steps):
        t = f32(t + f32(FRAME_INTERVAL))
    return t


def cached_frame(ticks, duration):
    """The frame a looping cached display (either format) shows after `ticks`
    updates of one frame interval, and the animation time of that frame's
    pose. The cache captures a pose after each step until the play
    completes; the display counts frames from its first update and goes
    back to frame 0 when it reaches the last one, never showing it."""
    count = 1
    while clock(count) < duration:
        count += 1
    step = f32(FRAME_INTERVAL)
    elapsed, frame = 0.0, -1
    for _ in range(ticks):
        elapsed = f32(elapsed + step)
        frame = int(math.floor(f32(elapsed / step)))
        if frame >= count - 1:
            frame, elapsed = 0, 0.0
    return frame, min(clock(frame + 1), duration)


def js_object(text, after):
    """The object literal that follows `after` in a sample script, as data:
    plain keys and single-quoted strings, as the samples write them."""
    start = text.index('{', text.index(after))
    depth = 0
    for end in range(start, len(text)):
        depth += {'{': 1, '}': -1}.get(text[end], 0)
        if depth == 0:
            break
    literal = text[start:end + 1].replace("'", '"')
    return json.loads(re.sub(r'([{,]\s*)([A-Za-z_]\w*)\s*:', r'\1"\2":', literal))


def print_regions(copies):
    """Where each region of each sample copy lies in the screenshot: its
    middle in pixels (y down), the colour on top there and how far that
    point is from any edge that could change it. Layers are opaque and of
    one piece each. `copies` are (name, (x, y, scale) of the node in
    the screenshot, [(slot name, layer)] in draw order)."""
    print('copy        slot        pixel x, y      r, g, b    clear of edges')
    for name, (nx, ny, scale), named in copies:
        for slot, layer in named:
            polygon = layer.pieces[0][0]
            middle = (sum(p[0] for p in polygon) / len(polygon), sum(p[1] for p in polygon) / len(polygon))
            # Opaque layers: the last one over the point hides those before it.
            top = [k for k, (_, lay) in enumerate(named) if edge_distance(middle, lay.pieces[0][0]) > 0][-1]
            texel, vertex = named[top][1].pieces[0][1], named[top][1].vertex_color
            rgb = tuple(int(round(t * v / 255.0)) for t, v in zip(texel[:3], vertex[:3]))
            clear = min(abs(edge_distance(middle, lay.pieces[0][0])) for _, lay in named[top:]) * scale
            print('%-11s %-11s %7.1f %6.1f   %3d %3d %3d   %5.1f' % (
                name, slot, nx + middle[0] * scale, ny - middle[1] * scale, rgb[0], rgb[1], rgb[2], clear))


def fixture_text(scene, cases):
    """A pose fixture: what the test builds (`scene`), the cases, each with the
    view its layers give, and the legend of the views' letters.
    `cases` are pairs (case, layers)."""
    legend = Legend()
    rows = [dict(case, rows=view_rows(case_layers, legend)) for case, case_layers in cases]
    return json.dumps(dict(scene, legend=legend.as_json(), cases=rows), indent=1, sort_keys=True) + '\n'


def write_fixture(build, path, script, argv):
    """The command line of a pose reference: rewrite the fixture at path, or
    with --check exit 1 when it differs from what build() gives now."""
    text = build()
    if '--check' in argv:
        with open(path) as f:
            if f.read() == text:
                return 0
        print('%s is stale: run %s' % (path, script))
        return 1
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)
    return 0
