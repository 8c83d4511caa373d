// A hand-made armature in the bottom-left corner, below the panel: a
// three-bone arm swinging from an orange shoulder block (an image slot) with
// a cyan forearm (a mesh slot) and a white hand. Drawn twice: the left copy
// plays in real time, the right one replays the frames of a shared cache.
(function () {
    // The atlas page: a white block above a white strip, on a 16 x 16 image;
    // the slots' colours tint them.
    var page = new middleware.Texture2D();
    page.setNativeTexture(makeTexture(16, function (x, y) {
        return y < 8 || (y >= 12 && x < 16) ? [255, 255, 255, 255] : [0, 0, 0, 0];
    }));
    page.setPixelsWide(16);
    page.setPixelsHigh(16);
    var atlas = JSON.stringify({
        name: 'arm', imagePath: 'arm.png', width: 16, height: 16,
        SubTexture: [{ name: 'block', x: 0, y: 0, width: 16, height: 8 },
                     { name: 'strip', x: 0, y: 12, width: 16, height: 4 }]
    });
    var skeleton = JSON.stringify({
        name: 'arm', version: '5.5', frameRate: 60,
        armature: [{
            name: 'arm',
            bone: [{ name: 'shoulder' },
                   { name: 'upper', parent: 'shoulder', length: 40, transform: { rotate: -80 } },
                   { name: 'lower', parent: 'upper', length: 36, transform: { x: 40, rotate: 30 } },
                   { name: 'hand', parent: 'lower', transform: { x: 36 } }],
            slot: [{ name: 'block', parent: 'shoulder', color: { gM: 55, bM: 0 } },
                   { name: 'upper', parent: 'upper', color: { rM: 40, gM: 80 } },
                   { name: 'forearm', parent: 'lower', color: { rM: 0 } },
                   { name: 'hand', parent: 'hand' }],
            skin: [{ name: '', slot: [
                { name: 'block', display: [{ name: 'block', transform: { x: 0, y: 0, scX: 2.5, scY: 2.5 } }] },
                { name: 'upper', display: [{ name: 'strip', transform: { x: 20, scX: 2.5, scY: 2 } }] },
                { name: 'forearm', display: [{ type: 'mesh', name: 'forearm', path: 'strip',
                    vertices: [0, -4, 36, -3, 36, 3, 0, 4], uvs: [0, 0, 1, 0, 1, 1, 0, 1],
                    triangles: [2, 1, 0, 3, 2, 0], width: 16, height: 4 }] },
                { name: 'hand', display: [{ name: 'block', transform: { scX: 0.8, scY: 1.4 } }] }] }],
            animation: [{ name: 'swing', duration: 60, playTimes: 0, bone: [
                { name: 'upper', rotateFrame: [{ duration: 30, rotate: 0 }, { duration: 30, rotate: 50 },
                                               { duration: 0, rotate: 0 }] },
                { name: 'lower', rotateFrame: [{ duration: 30, rotate: 0 }, { duration: 30, rotate: -40 },
                                               { duration: 0, rotate: 0 }] }] }]
        }]
    });
    var factory = dragonBones.EngineFactory.getInstance();
    factory.parseDragonBonesDataByPath(skeleton);
    factory.parseTextureAtlasData(atlas, page);
    var armLook = texturedLook(page.getNativeTexture());

    function holder(x) {
        var n = addNode(stage);
        n.assembler = new renderer.CustomAssembler();
        n.proxy.setAssembler(n.assembler);
        nodes.dirty[n.index] |= RENDER;
        function put() { place(n, -width / 2 + x, -height / 2 + 90, 0, 1.6); }
        put();
        addEventListener('resize', put);
        return n;
    }
    var live = holder(90);
    var display = factory.buildArmatureDisplay('arm', 'arm');
    display.bindNodeProxy(live.proxy);
    display.setEffect(armLook);
    display.setBatchEnabled(true);
    factory.add(display.armature());
    display.getAnimation().play('swing', 0);
    live.keep = [live.assembler, display];

    var cached = holder(240);
    var replay = new dragonBones.EngineArmatureCacheDisplay('arm', 'arm', 'arm', true);
    replay.bindNodeProxy(cached.proxy);
    replay.setEffect(armLook);
    replay.setBatchEnabled(true);
    replay.playAnimation('swing', 0);
    replay.onEnable();
    cached.keep = [cached.assembler, replay, page];
})();
