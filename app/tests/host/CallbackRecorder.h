#pragma once
// The adapter of the service tests' games: records every callback as one
// "cb" line; `call(cls, sel, ...)` reaches the bridge; `called(id)` says
// whether an id was called back; `onTick(n)` runs each frame.

namespace servicetest {

constexpr const char* kRecorder = R"JS(
globalThis.native = { calls: [], callback: function () {
    var a = Array.prototype.slice.call(arguments);
    native.calls.push(a);
    console.log('cb ' + JSON.stringify(a));
} };
var bridge = new JavaScriptObjCBridge();
globalThis.call = function () { return bridge.callStaticMethod.apply(bridge, arguments); };
globalThis.called = function (id) { return native.calls.some(function (c) { return c[0] === id; }); };
var ticks = 0;
globalThis.gameTick = function () { ticks++; if (globalThis.onTick) globalThis.onTick(ticks); };
)JS";

} // namespace servicetest
