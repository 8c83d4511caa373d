// A hand-made Spine skeleton right of the spinner: a two-bone arm, a cyan
// upper arm and a yellow forearm, swinging from a pink shoulder block drawn
// over them. Drawn twice: the left copy plays in real time, tinted and
// without its forearm, the right one replays the frames of a shared cache.
(function () {
    // The atlas page: one white region; the slots' colours tint it.
    var page = new middleware.Texture2D();
    page.setNativeTexture(makeTexture(16, function () { return [255, 255, 255, 255]; }));
    page.setPixelsWide(16);
    page.setPixelsHigh(16);
    var atlas = ['', 'arm.png', 'size: 16,16', 'format: RGBA8888', 'filter: Linear,Linear', 'repeat: none',
                 'white', '  rotate: false', '  xy: 0, 0', '  size: 16, 16', '  orig: 16, 16', '  offset: 0, 0',
                 '  index: -1', ''].join('\n');
    var skeleton = JSON.stringify({
        skeleton: { spine: '3.8.99' },
        bones: [{ name: 'root' },
                { name: 'upper', parent: 'root', length: 40, rotation: -90 },
                { name: 'lower', parent: 'upper', length: 34, x: 40 }],
        slots: [{ name: 'upper', bone: 'upper', color: '00c8ffff', attachment: 'upper' },
                { name: 'lower', bone: 'lower', color: 'ffd200ff', attachment: 'lower' },
                { name: 'shoulder', bone: 'root', color: 'ff3c78ff', attachment: 'shoulder' }],
        skins: [{ name: 'default', attachments: {
            upper: { upper: { path: 'white', x: 20, width: 44, height: 10 } },
            lower: { lower: { path: 'white', x: 17, width: 36, height: 8 } },
            shoulder: { shoulder: { path: 'white', width: 18, height: 18 } } } }],
        animations: { swing: { bones: {
            upper: { rotate: [{ angle: -30 }, { time: 0.5, angle: 30 }, { time: 1, angle: -30 }] },
            lower: { rotate: [{ angle: 0 }, { time: 0.5, angle: 45 }, { time: 1, angle: 0 }] } } } }
    });
    spine.initSkeletonData('hello-arm', skeleton, atlas, { 'arm.png': page }, 1);
    // Region corners come clockwise: no face culling.
    var armLook = look('tile', { u_tex: { type: 29, value: page.getNativeTexture() } }, 0);

    // A node at pixel (x, 330) of the design frame, drawn by a display.
    function holder(x) {
        var n = addNode(stage);
        n.assembler = new renderer.CustomAssembler();
        n.proxy.setAssembler(n.assembler);
        nodes.dirty[n.index] |= RENDER;
        function put() { place(n, -width / 2 + x, height / 2 - 330, 0, 1.4); }
        put();
        addEventListener('resize', put);
        return n;
    }
    function show(n, display) {
        display.bindNodeProxy(n.proxy);
        display.setEffect(armLook);
        display.setBatchEnabled(true);
        display.onEnable();
        n.keep = [n.assembler, display, page];
    }
    var live = new spine.SkeletonAnimation();
    spine.initSkeletonRenderer(live, 'hello-arm');
    live.setAnimation(0, 'swing', true);
    // Through the runtime skeleton: the live copy's colour is a view of the
    // skeleton's own, so setting it tints every slot; the forearm goes, and
    // stays gone, as the animation keys no attachment.
    var body = live.getSkeleton();
    var tint = body.getColor();
    tint.r = 1;
    tint.g = 0.6;
    tint.b = 0.6;
    body.findSlot('lower').setAttachment(null);
    show(holder(1080), live);

    var replay = new spine.SkeletonCacheAnimation('hello-arm', true);
    replay.setAnimation('swing', true);
    show(holder(1250), replay);
})();
