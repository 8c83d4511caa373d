// The sample game: a checkered tile with an orange disc breathes on a spinning
// root in the middle of a background whose colour drifts with time, with four
// paler tiles circling it, some behind and some in front; every finger that
// touches the screen adds a tinted tile that follows it and keeps spinning.
// The tiles are nodes of the render flow: their transforms, opacities and
// orders live in the node arrays shared with the engine, and every frame is
// one `flow.render` of the scene.
var ticks = 0;
var paused = false;
var gl = __gl;
console.log('hello: game started on ' + gl.getParameter(GL.RENDERER));

// The drawing buffer in pixels: the size of the view's colour render buffer,
// which is still bound when the scripts start; resize events bring pixels.
var width = gl.getRenderbufferParameter(0x8D41, 0x8D42) || window.innerWidth;
var height = gl.getRenderbufferParameter(0x8D41, 0x8D43) || window.innerHeight;
console.log('hello: drawing ' + width + 'x' + height + ' pixels');

// Positions are pixels from the middle of the screen, y up.
var VS = [
    'attribute vec2 a_position;',
    'attribute vec2 a_uv0;',
    'attribute vec4 a_color;',
    'uniform vec2 u_scale;',
    'varying vec2 v_uv;',
    'varying vec4 v_color;',
    'void main() {',
    '    gl_Position = vec4(a_position * u_scale, 0.0, 1.0);',
    '    v_uv = a_uv0;',
    '    v_color = a_color;',
    '}'
].join('\n');
var FS = [
    'precision mediump float;',
    'uniform sampler2D u_tex;',
    'varying vec2 v_uv;',
    'varying vec4 v_color;',
    'void main() { gl_FragColor = texture2D(u_tex, v_uv) * v_color; }'
].join('\n');

// The tile: 64x64 checks of white and pale blue, an orange disc with a dark
// rim in the middle, transparent outside the rounded corners.
function tilePixels(size) {
    var px = new Uint8Array(size * size * 4);
    var mid = (size - 1) / 2;
    for (var y = 0; y < size; y++) {
        for (var x = 0; x < size; x++) {
            var i = (y * size + x) * 4;
            var check = ((x >> 3) + (y >> 3)) & 1;
            var r = check ? 255 : 170, g = check ? 255 : 200, b = 255, a = 255;
            var d = Math.sqrt((x - mid) * (x - mid) + (y - mid) * (y - mid));
            if (d < size * 0.28) { r = 255; g = 140; b = 0; }
            else if (d < size * 0.33) { r = 90; g = 40; b = 0; }
            var cx = Math.max(Math.abs(x - mid) - (mid - 8), 0), cy = Math.max(Math.abs(y - mid) - (mid - 8), 0);
            if (cx * cx + cy * cy > 64) a = 0;
            px[i] = r; px[i + 1] = g; px[i + 2] = b; px[i + 3] = a;
        }
    }
    return px;
}

// The renderer: one program, one blended effect holding the tile texture,
// one camera that clears to the background colour, and the render flow.
var device = gfx.Device.getInstance();
var tile = new gfx.Texture2D();
tile.init(device, {
    width: 64, height: 64, images: [tilePixels(64)], glInternalFormat: GL.RGBA, glFormat: GL.RGBA,
    glType: GL.UNSIGNED_BYTE, minFilter: 1, magFilter: 1, mipFilter: -1, wrapS: GL.CLAMP_TO_EDGE,
    wrapT: GL.CLAMP_TO_EDGE, genMipmaps: false
});
var forward = new renderer.ForwardRenderer();
forward.init(device, [{ name: 'tile', vert: VS, frag: FS, defines: [] }], null, width, height);
// A blended effect drawing `texture`; every tile shares one (one batch).
var effects = [];
function texturedLook(texture) {
    var effect = new renderer.EffectNative();
    effect.init([{
        _name: 'tile',
        _passes: [{
            _programName: 'tile', _stage: 'opaque', _blend: true, _blendSrc: GL.SRC_ALPHA,
            _blendDst: GL.ONE_MINUS_SRC_ALPHA, _blendSrcAlpha: GL.SRC_ALPHA, _blendDstAlpha: GL.ONE_MINUS_SRC_ALPHA,
            _properties: {
                u_tex: { type: 29, value: texture },
                u_scale: { type: 14, value: new Float32Array([2 / width, 2 / height]) }
            }
        }]
    }]);
    effects.push(effect);
    var variant = new renderer.EffectVariant(effect);
    variant.updateHash(effects.length);
    return variant;
}
var look = texturedLook(tile);
var scene = new renderer.Scene();
var camera = new renderer.Camera();
camera.setStages(['opaque']);
camera.setCullingMask(-1);
camera.setClearFlags(1);
scene.addCamera(camera);
var flow = new renderer.RenderFlow(device, scene, forward);
var format = new gfx.VertexFormatNative([
    { name: 'a_position', type: GL.FLOAT, num: 2 }, { name: 'a_uv0', type: GL.FLOAT, num: 2 },
    { name: 'a_color', type: GL.UNSIGNED_BYTE, num: 4, normalize: true }
]);
addEventListener('resize', function (size) {
    width = size.width;
    height = size.height;
    effects.forEach(function (e) { e.setProperty('u_scale', new Float32Array([2 / width, 2 / height]), -1, false); });
});

// The node arrays of one unit of nodes, shared with the engine.
var CAPACITY = 64;
var pool = new renderer.NodeMemPool();
var nodes = {
    dirty: new Uint32Array(CAPACITY), trs: new Float32Array(CAPACITY * 10), local: new Float32Array(CAPACITY * 16),
    world: new Float32Array(CAPACITY * 16), parent: new Uint32Array(CAPACITY * 2), zOrder: new Int32Array(CAPACITY),
    culling: new Uint32Array(CAPACITY), opacity: new Uint8Array(CAPACITY), is3D: new Uint8Array(CAPACITY),
    node: new Uint32Array(CAPACITY * 2), skew: new Float32Array(CAPACITY * 2)
};
var header = new Uint16Array(2), slots = new Uint16Array(CAPACITY * 2);
header[1] = CAPACITY;
pool.updateCommonData(0, header, slots);
pool.updateNodeData(0, nodes.dirty, nodes.trs, nodes.local, nodes.world, nodes.parent, nodes.zOrder, nodes.culling,
                    nodes.opacity, nodes.is3D, nodes.node, nodes.skew);

var LOCAL_DIRTY = 0x4, OPACITY_DIRTY = 0x20, RENDER = 0x80, REORDER_CHILDREN = 0x20000000;
var used = 0;
// A node of the unit under `parent` (none: a root).
function addNode(parent) {
    var i = used++;
    slots[i * 2 + 1] = 1;
    nodes.trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
    nodes.opacity[i] = 255;
    nodes.culling[i] = 1;
    nodes.dirty[i] = LOCAL_DIRTY | OPACITY_DIRTY;
    // A new proxy starts as a root: its parent record is written after it.
    var proxy = new renderer.NodeProxy(0, i, 'node' + i, 'node' + i);
    nodes.parent[i * 2] = parent ? 0 : 0xFFFFFFFF;
    nodes.parent[i * 2 + 1] = parent ? parent.index : 0xFFFFFFFF;
    proxy.notifyUpdateParent();
    // The newcomer takes its place among its siblings by zOrder.
    if (parent) nodes.dirty[parent.index] |= REORDER_CHILDREN;
    return { index: i, proxy: proxy };
}
// Position, angle and half size of a node, in pixels.
function place(n, x, y, angle, half) {
    nodes.trs.set([x, y, 0, 0, 0, Math.sin(angle / 2), Math.cos(angle / 2), half, half, 1], n.index * 10);
    nodes.dirty[n.index] |= LOCAL_DIRTY;
}
function setOpacity(n, opacity) {
    nodes.opacity[n.index] = opacity;
    nodes.dirty[n.index] |= OPACITY_DIRTY;
}
// A node drawing the tile (or `variant`'s texture) over [-1, 1] squared, its
// colour times `tint`.
function addTile(parent, tint, variant) {
    var n = addNode(parent);
    var bytes = new ArrayBuffer(4 * 20), f = new Float32Array(bytes), c = new Uint8Array(bytes);
    var corners = [[-1, -1, 0, 1], [1, -1, 1, 1], [1, 1, 1, 0], [-1, 1, 0, 0]];
    for (var k = 0; k < 4; k++) {
        f.set(corners[k], k * 5);
        c.set(tint.map(function (t) { return Math.round(t * 255); }), k * 20 + 16);
    }
    var data = new renderer.RenderDataList();
    data.updateMesh(0, f, new Uint16Array([0, 1, 2, 0, 2, 3]));
    var assembler = new renderer.Assembler();
    assembler.setVertexFormat(format);
    assembler.setRenderDataList(data);
    assembler.updateEffect(0, variant || look);
    n.proxy.setAssembler(assembler);
    nodes.dirty[n.index] |= RENDER;
    n.keep = [data, assembler];
    return n;
}

// The stage holds the spinning root and the fingers' tiles; the root holds
// the big tile and four paler ones, two behind it (lower zOrder) and two in
// front.
var stage = addNode(null);
var spinner = addNode(stage);
var big = addTile(spinner, [1, 1, 1, 1]);
var satellites = [0, 1, 2, 3].map(function (k) {
    var s = addTile(spinner, [0.8, 0.9, 1, 1]);
    setOpacity(s, 150);
    nodes.zOrder[s.index] = k % 2 ? 1 : -1;
    return s;
});

// Fingers: each adds a tile at its point, in points from the top left.
var tints = [[1, 0.35, 0.35, 1], [0.4, 1, 0.45, 1], [0.45, 0.6, 1, 1], [1, 1, 0.3, 1], [1, 0.4, 1, 1]];
var marks = [];
var fingers = {};
function toPixels(p) {
    return [(p.x / window.innerWidth - 0.5) * width, (0.5 - p.y / window.innerHeight) * height];
}
addEventListener('touchstart', function (t) {
    t.forEach(function (p) {
        console.log('hello: touch ' + p.id + ' down at ' + p.x + ',' + p.y);
        if (used >= CAPACITY) return;
        var mark = addTile(stage, tints[marks.length % tints.length]);
        mark.at = toPixels(p);
        mark.born = ticks;
        marks.push(mark);
        fingers[p.id] = mark;
    });
});
addEventListener('touchmove', function (t) {
    t.forEach(function (p) { if (fingers[p.id]) fingers[p.id].at = toPixels(p); });
});
addEventListener('touchend', function (t) {
    t.forEach(function (p) {
        console.log('hello: touch ' + p.id + ' up at ' + p.x + ',' + p.y);
        delete fingers[p.id];
    });
});
addEventListener('pause', function () {
    paused = true;
    console.log('hello: paused after ' + ticks + ' ticks');
});
addEventListener('resume', function () {
    paused = false;
    console.log('hello: resumed');
});
addEventListener('orientationchange', function (o) {
    console.log('hello: rotation ' + o.rotation);
});

function draw(t) {
    var hue = t * 0.02;
    camera.setColor(0.10 + 0.08 * Math.sin(hue), 0.12 + 0.06 * Math.sin(hue + 2), 0.30 + 0.10 * Math.sin(hue + 4), 1);
    var half = height / 2;
    // The root spins; the big tile on it breathes; the pale ones circle it.
    place(spinner, 0, 0, t * 0.03, 1);
    place(big, 0, 0, 0, (0.55 + 0.05 * Math.sin(t * 0.1)) * half);
    satellites.forEach(function (s, k) {
        var a = k * Math.PI / 2 + Math.PI / 4;
        place(s, Math.cos(a) * 0.7 * half, Math.sin(a) * 0.7 * half, -t * 0.05, 0.12 * half);
    });
    marks.forEach(function (m) {
        var age = t - m.born;
        place(m, m.at[0], m.at[1], -age * 0.08, Math.min(0.25, 0.05 + age * 0.01) * half);
    });
    flow.render(stage.proxy, 1 / 60);
}

globalThis.gameTick = function (ms) {
    ticks++;
    if (ticks === 1 || ticks % 60 === 0) console.log('hello: tick ' + ticks);
    draw(ticks);
};
require('banner.js');
