// A banner at the bottom of the screen: text and rectangles drawn on a 2D
// canvas, whose delivered pixels become a texture shown as a sprite, with the
// number of times the game has started, kept in sys.localStorage.
(function () {
    var gl = __gl;
    var runs = Number(sys.localStorage.getItem('hello.runs') || 0) + 1;
    sys.localStorage.setItem('hello.runs', runs);
    console.log('hello: run ' + runs);

    var W = 256, H = 64;
    var pixels = null;
    var canvas = new jsb.CanvasRenderingContext2D(W, H);
    canvas._setCanvasBufferUpdatedCallback(function (data) { pixels = data; });
    canvas.fillStyle = '#1d2b53';
    canvas.fillRect(0, 0, W, H);
    canvas.fillStyle = '#ffcc00';
    canvas.fillRect(0, 0, W, 5);
    canvas.fillRect(0, H - 5, W, 5);
    canvas.font = 'bold 28px sans-serif';
    canvas.textAlign = 'center';
    canvas.textBaseline = 'middle';
    canvas.fillStyle = '#ffffff';
    canvas.fillText('Run #' + runs, W / 2, H / 2);
    canvas._setCanvasBufferUpdatedCallback(null);

    var texture = gl.createTexture();
    gl.bindTexture(GL.TEXTURE_2D, texture);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.LINEAR);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.LINEAR);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
    gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, W, H, 0, GL.RGBA, GL.UNSIGNED_BYTE, pixels, 0);

    function shader(type, source) {
        var s = gl.createShader(type);
        gl.shaderSource(s, source);
        gl.compileShader(s);
        if (!gl.getShaderParameter(s, GL.COMPILE_STATUS)) console.log('hello: shader: ' + gl.getShaderInfoLog(s));
        return s;
    }
    var program = gl.createProgram();
    gl.attachShader(program, shader(GL.VERTEX_SHADER, 'attribute vec2 a_pos; attribute vec2 a_uv; varying vec2 v_uv;' +
        ' void main() { gl_Position = vec4(a_pos, 0.0, 1.0); v_uv = a_uv; }'));
    gl.attachShader(program, shader(GL.FRAGMENT_SHADER, 'precision mediump float; uniform sampler2D u_tex;' +
        ' varying vec2 v_uv; void main() { gl_FragColor = texture2D(u_tex, v_uv); }'));
    gl.bindAttribLocation(program, 0, 'a_pos');
    gl.bindAttribLocation(program, 1, 'a_uv');
    gl.linkProgram(program);
    var texLocation = gl.getUniformLocation(program, 'u_tex');

    // The sprite: W x H points, centred, 12 points above the bottom edge.
    var sprite = gl.createBuffer();
    function place() {
        var w = window.innerWidth, h = window.innerHeight;
        var x0 = (w - W) / w - 1, x1 = (w + W) / w - 1;
        var y0 = 1 - 2 * (h - 12) / h, y1 = 1 - 2 * (h - 12 - H) / h;
        gl.bindBuffer(GL.ARRAY_BUFFER, sprite);
        gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([x0, y0, 0, 1, x1, y0, 1, 1, x0, y1, 0, 0, x1, y1, 1, 0]),
            GL.STATIC_DRAW);
    }
    place();
    addEventListener('resize', place);

    var tick = globalThis.gameTick;
    globalThis.gameTick = function (ms) {
        tick(ms);
        gl.useProgram(program);
        gl.bindBuffer(GL.ARRAY_BUFFER, sprite);
        gl.enableVertexAttribArray(0);
        gl.enableVertexAttribArray(1);
        gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 16, 0);
        gl.vertexAttribPointer(1, 2, GL.FLOAT, false, 16, 8);
        gl.activeTexture(GL.TEXTURE0);
        gl.bindTexture(GL.TEXTURE_2D, texture);
        gl.uniform1i(texLocation, 0);
        gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
    };
})();
