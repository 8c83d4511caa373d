// A banner at the bottom of the screen: text and rectangles drawn on a 2D
// canvas, whose delivered pixels become the texture of a sprite.
(function () {
    var W = 256, H = 64;
    var pixels = null;
    var canvas = new jsb.CanvasRenderingContext2D(W, H);
    canvas._setCanvasBufferUpdatedCallback(function (data) { pixels = data; });
    canvas.fillStyle = '#1d2b53';
    canvas.fillRect(0, 0, W, H);
    canvas.fillStyle = '#ffcc00';
    canvas.fillRect(0, 0, W, 5);
    canvas.fillRect(0, H - 5, W, 5);
    canvas.font = 'bold 24px sans-serif';
    canvas.textAlign = 'center';
    canvas.textBaseline = 'middle';
    canvas.fillStyle = '#ffffff';
    canvas.fillText('Touch to add tiles', W / 2, H / 2);
    canvas._setCanvasBufferUpdatedCallback(null);

    // In front of everything else on the stage.
    var banner = addSprite(stage, [1, 1, 1, 1], texturedLook(textureOf(W, H, pixels)));
    nodes.zOrder[banner.index] = 1;

    // W x H points, centred, 12 points above the bottom edge.
    function put() {
        var s = height / window.innerHeight;
        place(banner, 0, (12 + H / 2) * s - height / 2, 0, W / 2 * s, H / 2 * s);
    }
    put();
    addEventListener('resize', put);
})();
