// The sample game: a checkered tile with an orange disc spins in the middle of
// a background whose colour drifts with time; every finger that touches the
// screen leaves a tinted copy of the tile that follows it and keeps spinning.
// Setup uses direct __gl calls; every frame is one batch of the command buffer.
var ticks = 0;
var paused = false;
var gl = __gl;
console.log('hello: game started on ' + gl.getParameter(GL.RENDERER));

var VS = [
    'attribute vec2 a_pos;',
    'attribute vec2 a_uv;',
    'uniform vec4 u_place;   // x, y, size, angle',
    'uniform vec2 u_aspect;',
    'varying vec2 v_uv;',
    'void main() {',
    '    float c = cos(u_place.w), s = sin(u_place.w);',
    '    vec2 p = mat2(c, s, -s, c) * (a_pos * u_place.z);',
    '    gl_Position = vec4(p * u_aspect + u_place.xy, 0.0, 1.0);',
    '    v_uv = a_uv;',
    '}'
].join('\n');
var FS = [
    'precision mediump float;',
    'uniform sampler2D u_tex;',
    'uniform vec4 u_tint;',
    'varying vec2 v_uv;',
    'void main() { gl_FragColor = texture2D(u_tex, v_uv) * u_tint; }'
].join('\n');

function compile(type, source) {
    var shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, GL.COMPILE_STATUS)) console.log('hello: shader: ' + gl.getShaderInfoLog(shader));
    return shader;
}

var program = gl.createProgram();
gl.attachShader(program, compile(GL.VERTEX_SHADER, VS));
gl.attachShader(program, compile(GL.FRAGMENT_SHADER, FS));
gl.bindAttribLocation(program, 0, 'a_pos');
gl.bindAttribLocation(program, 1, 'a_uv');
gl.linkProgram(program);
if (!gl.getProgramParameter(program, GL.LINK_STATUS)) console.log('hello: link: ' + gl.getProgramInfoLog(program));
var loc = {
    place: gl.getUniformLocation(program, 'u_place'),
    aspect: gl.getUniformLocation(program, 'u_aspect'),
    tint: gl.getUniformLocation(program, 'u_tint'),
    tex: gl.getUniformLocation(program, 'u_tex')
};

// A unit quad as a strip: x, y, u, v.
var quad = gl.createBuffer();
gl.bindBuffer(GL.ARRAY_BUFFER, quad);
gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0]), GL.STATIC_DRAW);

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
var tile = gl.createTexture();
gl.bindTexture(GL.TEXTURE_2D, tile);
gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.LINEAR);
gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.LINEAR);
gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 64, 64, 0, GL.RGBA, GL.UNSIGNED_BYTE, tilePixels(64), 0);

// The drawing buffer in pixels: the size of the view's colour render buffer,
// which is still bound when the scripts start; resize events bring pixels.
var width = gl.getRenderbufferParameter(0x8D41, 0x8D42) || window.innerWidth;
var height = gl.getRenderbufferParameter(0x8D41, 0x8D43) || window.innerHeight;
console.log('hello: drawing ' + width + 'x' + height + ' pixels');
addEventListener('resize', function (size) {
    width = size.width;
    height = size.height;
});

// Fingers: each leaves a tile at its point, in points from the top left.
var tints = [[1, 0.35, 0.35, 1], [0.4, 1, 0.45, 1], [0.45, 0.6, 1, 1], [1, 1, 0.3, 1], [1, 0.4, 1, 1]];
var marks = [];
var fingers = {};
function toClip(p) {
    return [p.x / window.innerWidth * 2 - 1, 1 - p.y / window.innerHeight * 2];
}
addEventListener('touchstart', function (t) {
    t.forEach(function (p) {
        console.log('hello: touch ' + p.id + ' down at ' + p.x + ',' + p.y);
        var mark = { at: toClip(p), tint: tints[marks.length % tints.length], born: ticks };
        marks.push(mark);
        fingers[p.id] = mark;
    });
});
addEventListener('touchmove', function (t) {
    t.forEach(function (p) { if (fingers[p.id]) fingers[p.id].at = toClip(p); });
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

var cmd = new GLCommandBuffer(4096);
function draw(t) {
    var hue = t * 0.02;
    cmd.bindFramebuffer(GL.FRAMEBUFFER, null)
        .viewport(0, 0, width, height)
        .clearColor(0.10 + 0.08 * Math.sin(hue), 0.12 + 0.06 * Math.sin(hue + 2), 0.30 + 0.10 * Math.sin(hue + 4), 1)
        .clear(GL.COLOR_BUFFER_BIT)
        .useProgram(program)
        .bindBuffer(GL.ARRAY_BUFFER, quad)
        .enableVertexAttribArray(0)
        .enableVertexAttribArray(1)
        .vertexAttribPointer(0, 2, GL.FLOAT, false, 16, 0)
        .vertexAttribPointer(1, 2, GL.FLOAT, false, 16, 8)
        .activeTexture(GL.TEXTURE0)
        .bindTexture(GL.TEXTURE_2D, tile)
        .uniform1i(loc.tex, 0)
        .uniform2f(loc.aspect, height / width, 1)
        .enable(GL.BLEND)
        .blendFunc(GL.SRC_ALPHA, GL.ONE_MINUS_SRC_ALPHA);
    // The big tile breathes and spins.
    cmd.uniform4fv(loc.place, [0, 0, 0.55 + 0.05 * Math.sin(t * 0.1), t * 0.03])
        .uniform4f(loc.tint, 1, 1, 1, 1)
        .drawArrays(GL.TRIANGLE_STRIP, 0, 4);
    marks.forEach(function (m) {
        var age = t - m.born;
        cmd.uniform4fv(loc.place, [m.at[0], m.at[1], Math.min(0.25, 0.05 + age * 0.01), -age * 0.08])
            .uniform4f(loc.tint, m.tint[0], m.tint[1], m.tint[2], m.tint[3])
            .drawArrays(GL.TRIANGLE_STRIP, 0, 4);
    });
    cmd.disable(GL.BLEND).flush();
}

globalThis.gameTick = function (ms) {
    ticks++;
    if (ticks === 1 || ticks % 60 === 0) console.log('hello: tick ' + ticks);
    draw(ticks);
};
require('banner.js');
