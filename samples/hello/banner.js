// A banner at the bottom of the screen: text and rectangles drawn on a 2D
// canvas, whose delivered pixels become a texture shown as a sprite, with the
// number of times the game has started, kept in sys.localStorage.
(function () {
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

    // The delivered pixels become a texture of the banner's own effect, drawn
    // by a node of the stage in front of everything else.
    var texture = new gfx.Texture2D();
    texture.init(gfx.Device.getInstance(), {
        width: W, height: H, images: [pixels], glInternalFormat: GL.RGBA, glFormat: GL.RGBA,
        glType: GL.UNSIGNED_BYTE, minFilter: 1, magFilter: 1, mipFilter: -1, wrapS: GL.CLAMP_TO_EDGE,
        wrapT: GL.CLAMP_TO_EDGE, genMipmaps: false
    });
    var banner = addTile(stage, [1, 1, 1, 1], texturedLook(texture));
    nodes.zOrder[banner.index] = 1;

    // W x H points, centred, 12 points above the bottom edge; positions are
    // pixels from the middle, y up.
    function place() {
        var s = height / window.innerHeight;
        nodes.trs.set([0, (12 + H / 2) * s - height / 2, 0, 0, 0, 0, 1, W / 2 * s, H / 2 * s, 1], banner.index * 10);
        nodes.dirty[banner.index] |= LOCAL_DIRTY;
    }
    place();
    addEventListener('resize', place);
})();
