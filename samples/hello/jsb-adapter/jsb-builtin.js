// The sample's adapter: a minimal browser-like surface over the host's `jsb`
// object (the host calls jsb.onTouchStart and friends; the game listens here).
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
    console.log('hello: adapter ready, window ' + window.innerWidth + 'x' + window.innerHeight);
})();
