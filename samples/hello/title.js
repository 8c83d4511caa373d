// The title at the top of the screen: a native label with an outline and a
// shadow, counting the times the game has started (kept in sys.localStorage).
(function () {
    var runs = Number(sys.localStorage.getItem('hello.runs') || 0) + 1;
    sys.localStorage.setItem('hello.runs', runs);
    console.log('hello: run ' + runs);

    var title = addNode(stage);
    var assembler = new renderer.CustomAssembler();
    title.proxy.setAssembler(assembler);
    nodes.dirty[title.index] |= RENDER;

    var label = new jsb.LabelRenderer();
    label.init();
    label.string = 'Hello! Run #' + runs;
    label.fontPath = '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf';
    // The records are read in place: fields go where the class says.
    function set(record, fields, name, value) {
        var f = fields[name], view = new DataView(record);
        if (f.type === 'float') view.setFloat32(f.offset, value, true);
        else if (f.type === 'int32') view.setInt32(f.offset, value, true);
        else if (f.type === 'Color4B') new Uint8Array(record, f.offset, 4).set(value);
        else view.setInt8(f.offset, value);
    }
    var s = height / window.innerHeight;
    set(label._cfg, jsb.LabelRenderer._cfgFields, 'fontSize', 30 * s);
    var layout = {
        lineHeight: 36 * s, outlineSize: 2 * s, shadowX: 2 * s, shadowY: -2 * s, shadowBlur: 0,
        shadowColor: [0, 0, 0, 150], color: [255, 244, 214, 255], outlineColor: [150, 40, 20, 255]
    };
    Object.keys(layout).forEach(function (name) {
        set(label._layout, jsb.LabelRenderer._layoutFields, name, layout[name]);
    });
    label.bindNodeProxy(title.proxy);
    label.setEffect(look('label', {
        texture: { type: 29 }, outlineSize: { type: 13, value: 0 },
        outlineColor: { type: 100, value: new Float32Array([0, 0, 0, 1]) }
    }, 0));
    label.render();
    title.keep = [assembler, label];
    nodes.zOrder[title.index] = 1; // above the scene, as the banner

    // Centred, its middle 40 points below the top edge.
    function put() { place(title, 0, height / 2 - 40 * height / window.innerHeight, 0, 1); }
    put();
    addEventListener('resize', put);
})();
