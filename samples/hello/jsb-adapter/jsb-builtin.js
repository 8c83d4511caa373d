// The sample's adapter: a minimal browser-like surface over the host's `jsb`
// object (the host calls jsb.onTouchStart and friends; the game listens here),
// the GL enumerations the game uses, and a GL command buffer over __gl.
(function () {
    var g = globalThis;
    g.window = g.window || g;
    var listeners = {};
    g.addEventListener = function (type, fn) {
        (listeners[type] = listeners[type] || []).push(fn);
    };
    function emit(type, event) {
        (listeners[type] || []).forEach(function (fn) { fn(event); });
    }
    var jsb = g.jsb = g.jsb || {};
    function touches(list) {
        var out = [];
        for (var i = 0; i < list.length; i++) {
            out.push({ id: list[i].identifier, x: list[i].clientX, y: list[i].clientY });
        }
        return out;
    }
    jsb.onTouchStart = function (list) { emit('touchstart', touches(list)); };
    jsb.onTouchMove = function (list) { emit('touchmove', touches(list)); };
    jsb.onTouchEnd = function (list) { emit('touchend', touches(list)); };
    jsb.onTouchCancel = function (list) { emit('touchcancel', touches(list)); };
    jsb.onPause = function () { emit('pause'); };
    jsb.onResume = function () { emit('resume'); };
    jsb.onResize = function (size) { emit('resize', { width: size.width, height: size.height }); };
    jsb.onOrientationChanged = function (o) { emit('orientationchange', { rotation: o.rotation }); };

    // OpenGL ES 2.0 / WebGL 1.0 enumerations: the host defines none.
    g.GL = {
        COLOR_BUFFER_BIT: 0x4000, TRIANGLE_STRIP: 0x0005, FLOAT: 0x1406, UNSIGNED_BYTE: 0x1401,
        BLEND: 0x0BE2, SRC_ALPHA: 0x0302, ONE_MINUS_SRC_ALPHA: 0x0303,
        ARRAY_BUFFER: 0x8892, STATIC_DRAW: 0x88E4, FRAMEBUFFER: 0x8D40,
        TEXTURE_2D: 0x0DE1, TEXTURE0: 0x84C0, RGBA: 0x1908,
        TEXTURE_MIN_FILTER: 0x2801, TEXTURE_MAG_FILTER: 0x2800, TEXTURE_WRAP_S: 0x2802, TEXTURE_WRAP_T: 0x2803,
        LINEAR: 0x2601, NEAREST: 0x2600, CLAMP_TO_EDGE: 0x812F,
        VERTEX_SHADER: 0x8B31, FRAGMENT_SHADER: 0x8B30, COMPILE_STATUS: 0x8B81, LINK_STATUS: 0x8B82,
        VIEWPORT: 0x0BA2, RENDERER: 0x1F01
    };

    // Batches GL calls as floats, opcode first, and runs them with one call
    // into the host. Objects travel as their GL names ("_id").
    function CommandBuffer(capacity) {
        this.words = new Float32Array(capacity);
        this.count = 0;
    }
    CommandBuffer.prototype.push = function () {
        if (this.count + arguments.length > this.words.length) this.flush();
        for (var i = 0; i < arguments.length; i++) this.words[this.count++] = arguments[i];
        return this;
    };
    CommandBuffer.prototype.flush = function () {
        if (this.count > 0) __gl._flushCommands(this.count, this.words, 0);
        this.count = 0;
    };
    function id(obj) { return obj ? obj._id : 0; }
    var ops = {
        activeTexture: 0, bindBuffer: 3, bindFramebuffer: 4, bindTexture: 6, blendFunc: 10, clear: 14,
        clearColor: 15, disable: 36, drawArrays: 38, enable: 40, enableVertexAttribArray: 41, uniform1i: 69,
        uniform2f: 71, uniform4f: 79, uniform4fv: 80, useProgram: 86, vertexAttribPointer: 96, viewport: 97
    };
    var cb = {
        activeTexture: function (unit) { return this.push(ops.activeTexture, unit); },
        bindBuffer: function (target, buffer) { return this.push(ops.bindBuffer, target, id(buffer)); },
        bindFramebuffer: function (target, fb) { return this.push(ops.bindFramebuffer, target, id(fb)); },
        bindTexture: function (target, tex) { return this.push(ops.bindTexture, target, id(tex)); },
        blendFunc: function (s, d) { return this.push(ops.blendFunc, s, d); },
        clear: function (mask) { return this.push(ops.clear, mask); },
        clearColor: function (r, g, b, a) { return this.push(ops.clearColor, r, g, b, a); },
        disable: function (cap) { return this.push(ops.disable, cap); },
        drawArrays: function (mode, first, count) { return this.push(ops.drawArrays, mode, first, count); },
        enable: function (cap) { return this.push(ops.enable, cap); },
        enableVertexAttribArray: function (i) { return this.push(ops.enableVertexAttribArray, i); },
        uniform1i: function (loc, x) { return this.push(ops.uniform1i, loc, x); },
        uniform2f: function (loc, x, y) { return this.push(ops.uniform2f, loc, x, y); },
        uniform4f: function (loc, x, y, z, w) { return this.push(ops.uniform4f, loc, x, y, z, w); },
        uniform4fv: function (loc, v) {
            // One push: a command never splits across two flushes.
            return this.push.apply(this, [ops.uniform4fv, loc, v.length].concat(Array.prototype.slice.call(v)));
        },
        useProgram: function (p) { return this.push(ops.useProgram, id(p)); },
        vertexAttribPointer: function (i, size, type, norm, stride, offset) {
            return this.push(ops.vertexAttribPointer, i, size, type, norm ? 1 : 0, stride, offset);
        },
        viewport: function (x, y, w, h) { return this.push(ops.viewport, x, y, w, h); }
    };
    Object.keys(cb).forEach(function (k) { CommandBuffer.prototype[k] = cb[k]; });
    g.GLCommandBuffer = CommandBuffer;

    console.log('hello: adapter ready, window ' + window.innerWidth + 'x' + window.innerHeight);
})();
