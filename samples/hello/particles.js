// Sparks near the top-right corner: one particle simulator in radius mode.
// Eight sparks a second are born on the emitter; each circles it at 180
// degrees a second while its orbit widens from 0 to 90 pixels, shrinks, and
// fades from yellow to a transparent red over its two seconds. No variance anywhere, so the sparks
// are the same on every run whatever the random seed.
(function () {
    // A soft white dot: opaque in the middle, transparent at the rim.
    var dot = makeTexture(16, function (x, y) {
        var d = Math.sqrt((x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5));
        return [255, 255, 255, Math.round(255 * Math.min(1, Math.max(0, (8 - d) / 4)))];
    });
    var sparks = addNode(stage);
    var assembler = new renderer.CustomAssembler();
    sparks.proxy.setAssembler(assembler);
    nodes.dirty[sparks.index] |= RENDER;

    var p = new middleware.ParticleSimulator();
    p.bindNodeProxy(sparks.proxy);
    p.setEffect(texturedLook(dot));
    p.updateUVs([0, 1, 1, 1, 0, 0, 1, 0]);
    p.emitterMode = 1; // radius mode
    p.emissionRate = 8;
    p.totalParticles = 32;
    p.life = 2;
    p.startRadius = 0;
    p.endRadius = 90;
    p.rotatePerS = 180;
    p.startSize = 26;
    p.endSize = 8;
    p.setStartColor(255, 230, 40, 255);
    p.setEndColor(255, 40, 0, 0);
    p.setStartColorVar(0, 0, 0, 0);
    p.setEndColorVar(0, 0, 0, 0);
    p.onEnable();
    p.reset();
    sparks.keep = [assembler, p];

    // 154 pixels left of the right edge, 110 below the top.
    function put() { place(sparks, width / 2 - 154, height / 2 - 110, 0, 1); }
    put();
    addEventListener('resize', put);
})();
