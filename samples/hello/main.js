// The sample game: a checkered tile with an orange disc breathes on a spinning
// root in the middle of a background whose colour drifts with time, with four
// paler tiles circling it, some behind and some in front; every finger that
// touches the screen adds a tinted tile that follows it and keeps spinning.
// On the left a framed panel of small tiles has a round hole cut out of it by
// an inverted mask; a native label titles the scene; sparks of a particle
// simulator spiral near the top-right corner; a DragonBones arm swings below
// the panel, once in real time and once from a frame cache.
// Everything is nodes of the render flow: their transforms, opacities and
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

// Positions are pixels from the middle of the screen, y up. Sprites arrive
// in world positions; labels draw in their node's space.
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
// The mask's shape: the disc inscribed in its quad (the rest is discarded,
// so it leaves the stencil alone).
var DISC_FS = [
    'precision mediump float;',
    'varying vec2 v_uv;',
    'void main() {',
    '    if (length(v_uv - vec2(0.5)) > 0.5) discard;',
    '    gl_FragColor = vec4(1.0);',
    '}'
].join('\n');
var LABEL_VS = [
    'attribute vec2 a_position;',
    'attribute vec2 a_uv0;',
    'attribute vec4 a_color;',
    'uniform mat4 engine_matWorld;',
    'uniform vec2 u_scale;',
    'varying vec2 v_uv;',
    'varying vec4 v_color;',
    'void main() {',
    '    gl_Position = vec4((engine_matWorld * vec4(a_position, 0.0, 1.0)).xy * u_scale, 0.0, 1.0);',
    '    v_uv = a_uv0;',
    '    v_color = a_color;',
    '}'
].join('\n');
// Outlined glyphs come as distance fields: 0.5 on the edge, 16 levels of 255
// a pixel. The outline band lies outside the edge, in the outline colour.
var LABEL_FS = [
    'precision mediump float;',
    'uniform sampler2D texture;',
    'uniform float outlineSize;',
    'uniform vec4 outlineColor;',
    'varying vec2 v_uv;',
    'varying vec4 v_color;',
    'void main() {',
    '    float d = texture2D(texture, v_uv).a;',
    '    if (outlineSize <= 0.0) { gl_FragColor = vec4(v_color.rgb, v_color.a * d); return; }',
    '    float w = 0.04;',
    '    float inner = smoothstep(0.5 - w, 0.5 + w, d);',
    '    float outer = smoothstep(0.5 - w, 0.5 + w, d + outlineSize * 16.0 / 255.0);',
    '    vec4 c = mix(outlineColor, v_color, inner);',
    '    gl_FragColor = vec4(c.rgb, c.a * outer);',
    '}'
].join('\n');

// The renderer: the programs, one camera that clears to the background
// colour, and the render flow.
var device = gfx.Device.getInstance();
var forward = new renderer.ForwardRenderer();
forward.init(device, [
    { name: 'tile', vert: VS, frag: FS, defines: [] },
    { name: 'disc', vert: VS, frag: DISC_FS, defines: [] },
    { name: 'label', vert: LABEL_VS, frag: LABEL_FS, defines: [] }
], null, width, height);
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

// A size x size RGBA texture of the colours `paint(x, y)` gives.
function makeTexture(size, paint) {
    var px = new Uint8Array(size * size * 4);
    for (var y = 0; y < size; y++) {
        for (var x = 0; x < size; x++) px.set(paint(x, y), (y * size + x) * 4);
    }
    return textureOf(size, size, px);
}
function textureOf(w, h, pixels) {
    var texture = new gfx.Texture2D();
    texture.init(device, {
        width: w, height: h, images: [pixels], glInternalFormat: GL.RGBA, glFormat: GL.RGBA,
        glType: GL.UNSIGNED_BYTE, minFilter: 1, magFilter: 1, mipFilter: -1, wrapS: GL.CLAMP_TO_EDGE,
        wrapT: GL.CLAMP_TO_EDGE, genMipmaps: false
    });
    return texture;
}

// The tile: 64x64 checks of white and pale blue, an orange disc with a dark
// rim in the middle, transparent outside the rounded corners.
var tile = makeTexture(64, function (x, y) {
    var mid = 31.5;
    var check = ((x >> 3) + (y >> 3)) & 1;
    var r = check ? 255 : 170, g = check ? 255 : 200, b = 255, a = 255;
    var d = Math.sqrt((x - mid) * (x - mid) + (y - mid) * (y - mid));
    if (d < 64 * 0.28) { r = 255; g = 140; b = 0; }
    else if (d < 64 * 0.33) { r = 90; g = 40; b = 0; }
    var cx = Math.max(Math.abs(x - mid) - (mid - 8), 0), cy = Math.max(Math.abs(y - mid) - (mid - 8), 0);
    if (cx * cx + cy * cy > 64) a = 0;
    return [r, g, b, a];
});
// The panel's frame, sliced at 8 and 24: a gold rim round a translucent navy
// middle, rounded outside.
var frame = makeTexture(32, function (x, y) {
    var cx = Math.max(Math.abs(x - 15.5) - 9.5, 0), cy = Math.max(Math.abs(y - 15.5) - 9.5, 0);
    var r = Math.sqrt(cx * cx + cy * cy);
    if (r > 6) return [0, 0, 0, 0];
    return r > 2 || Math.abs(x - 15.5) > 11 || Math.abs(y - 15.5) > 11 ? [255, 204, 0, 255] : [29, 43, 83, 200];
});

// A blended effect of `program` with `properties`; each has its own hash, so
// the nodes sharing one batch together. Nodes drawn at different stages of a
// mask need effects of their own: a mask writes its stencil states into the
// effects it draws with, and models draw after the whole walk.
var effects = [];
function look(program, properties, cull) {
    properties.u_scale = { type: 14, value: new Float32Array([2 / width, 2 / height]) };
    // A property reaches its uniform by its own name, not by its key.
    Object.keys(properties).forEach(function (key) { properties[key].name = key; });
    var effect = new renderer.EffectNative();
    var pass = {
        _programName: program, _stage: 'opaque', _blend: true, _blendSrc: GL.SRC_ALPHA,
        _blendDst: GL.ONE_MINUS_SRC_ALPHA, _blendSrcAlpha: GL.SRC_ALPHA, _blendDstAlpha: GL.ONE_MINUS_SRC_ALPHA,
        _properties: properties
    };
    if (cull !== undefined) pass._cullMode = cull;
    effect.init([{ _name: program, _passes: [pass] }]);
    effects.push(effect);
    var variant = new renderer.EffectVariant(effect);
    variant.updateHash(effects.length);
    return variant;
}
function texturedLook(texture) {
    return look('tile', { u_tex: { type: 29, value: texture } });
}
var tileLook = texturedLook(tile);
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

var LOCAL_DIRTY = 0x4, OPACITY_DIRTY = 0x20, RENDER = 0x80, POST_RENDER = 0x200,
    REORDER_CHILDREN = 0x20000000;
var VERTICES_DIRTY = 0x2;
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
function setOpacity(n, opacity) {
    nodes.opacity[n.index] = opacity;
    nodes.dirty[n.index] |= OPACITY_DIRTY;
}
// Position, angle and scale (x and y, or both) of a node, in pixels.
function place(n, x, y, angle, sx, sy) {
    nodes.trs.set([x, y, 0, 0, 0, Math.sin(angle / 2), Math.cos(angle / 2), sx, sy === undefined ? sx : sy, 1],
                  n.index * 10);
    nodes.dirty[n.index] |= LOCAL_DIRTY;
}
// Hands `assembler` render data of `vertices` (x, y, u, v each) in the
// colour `tint`, and the effect `variant`; returns what must stay alive.
function prepare(assembler, vertices, indices, tint, variant) {
    var count = vertices.length / 4;
    var bytes = new ArrayBuffer(count * 20), f = new Float32Array(bytes), c = new Uint8Array(bytes);
    var rgba = tint.map(function (t) { return Math.round(t * 255); });
    for (var k = 0; k < count; k++) {
        f.set(vertices.slice(k * 4, k * 4 + 4), k * 5);
        c.set(rgba, k * 20 + 16);
    }
    var data = new renderer.RenderDataList();
    data.updateMesh(0, f, new Uint16Array(indices));
    assembler.setVertexFormat(format);
    assembler.setRenderDataList(data);
    assembler.updateEffect(0, variant);
    // Sprites write their corners when this, or their node, changed.
    var dirty = new Uint32Array([VERTICES_DIRTY]);
    assembler.setDirty(dirty);
    return [assembler, data, dirty];
}
// The same, drawn by node `n`.
function assemble(n, assembler, vertices, indices, tint, variant) {
    n.keep = prepare(assembler, vertices, indices, tint, variant);
    n.proxy.setAssembler(assembler);
    nodes.dirty[n.index] |= RENDER;
    return assembler;
}
var QUAD = [0, 1, 2, 1, 3, 2];
// A sprite over [-1, 1] squared (the node's scale sizes it) drawing the tile,
// or `variant`'s texture, times `tint`.
function addSprite(parent, tint, variant, assembler) {
    var n = addNode(parent);
    n.sprite = assemble(n, assembler || new renderer.SimpleSprite2D(),
                        [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0], QUAD, tint, variant || tileLook);
    n.local = new Float32Array([-1, -1, 1, 1]);
    n.sprite.setLocalData(n.local);
    return n;
}

// The stage holds the panel, the spinning root, the title and the fingers'
// tiles; the root holds the big tile and four paler ones, two behind it
// (lower zOrder) and two in front.
var stage = addNode(null);

// The panel: a sliced frame of 300x360 pixels holding a 3x3 grid of small
// tiles, clipped by an inverted disc mask: the frame shows through a hole.
var panel = addNode(stage);
(function () {
    var x = [-150, -142, 142, 150], y = [-180, -172, 172, 180], uv = [0, 0.25, 0.75, 1], grid = [], quads = [];
    for (var r = 0; r < 4; r++) {
        for (var c = 0; c < 4; c++) grid.push(0, 0, uv[c], 1 - uv[r]);
    }
    for (r = 0; r < 3; r++) {
        for (c = 0; c < 3; c++) {
            var q = r * 4 + c;
            quads.push(q, q + 1, q + 4, q + 1, q + 5, q + 4);
        }
    }
    var sliced = assemble(panel, new renderer.SlicedSprite2D(), grid, quads, [1, 1, 1, 1], texturedLook(frame));
    panel.local = new Float32Array([x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]]);
    sliced.setLocalData(panel.local);
})();
// The hole: a disc of radius 70 (its corners in the sprite's local data).
// The mask first marks the frame's inside, then unmarks the disc; the tiles
// below it draw where the mark stays.
var hole = addSprite(panel, [1, 1, 1, 1], look('disc', {}), new renderer.MaskAssembler());
hole.local.set([-70, -70, 70, 70]);
hole.clear = prepare(new renderer.Assembler(), [-142, -172, 0, 1, 142, -172, 1, 1, -142, 172, 0, 0, 142, 172, 1, 0],
                     QUAD, [1, 1, 1, 1], texturedLook(tile));
hole.sprite.setClearSubHandle(hole.clear[0]);
hole.sprite.setMaskInverted(true);
hole.sprite.setImageStencil(true);
nodes.dirty[hole.index] |= POST_RENDER;
var panelTiles = [];
var panelLook = texturedLook(tile);
for (var k = 0; k < 9; k++) panelTiles.push(addSprite(hole, [0.95, 0.85, 1, 1], panelLook));

var spinner = addNode(stage);
var big = addSprite(spinner, [1, 1, 1, 1]);
var satellites = [0, 1, 2, 3].map(function (k) {
    var s = addSprite(spinner, [0.8, 0.9, 1, 1]);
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
        var mark = addSprite(stage, tints[marks.length % tints.length]);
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
    // The panel sits left of the middle; its tiles turn slowly in a grid.
    place(panel, -0.37 * width, 0, 0, 1);
    panelTiles.forEach(function (p, k) {
        place(p, ((k % 3) - 1) * 96, (Math.floor(k / 3) - 1) * 112, t * 0.02 + k, 44);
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
require('title.js');
require('particles.js');
require('armature.js');
require('skeleton.js');
