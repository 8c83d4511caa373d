#pragma once

#include "engine/renderer/flow/MemPool.h"

#include <cstdint>

namespace flowtest {

// Script defining makeUnit(n): the arrays of one unit of n nodes, as the
// scripts allocate them (identity trs, opacity 255, every slot in use, LOCAL
// and OPACITY dirty), plus the common unit's header and slot table.
inline const char* nodeUnitScript() {
    return R"JS(
function makeUnit(n) {
  var u = {
    dirty: new Uint32Array(n), trs: new Float32Array(n * 10), local: new Float32Array(n * 16),
    world: new Float32Array(n * 16), parent: new Uint32Array(n * 2), zOrder: new Int32Array(n),
    culling: new Uint32Array(n), opacity: new Uint8Array(n), is3D: new Uint8Array(n),
    node: new Uint32Array(n * 2), skew: new Float32Array(n * 2),
    header: new Uint16Array(2), slots: new Uint16Array(n * 2)
  };
  u.header[1] = n;
  for (var i = 0; i < n; ++i) {
    u.trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
    u.opacity[i] = 255;
    u.slots[i * 2 + 1] = 1;
    u.dirty[i] = 0x4 | 0x20;
  }
  return u;
}
)JS";
}

// Script of the node helpers: units[], setParent(u, i, pu, pi),
// setTRS(u, i, [x,y,z], [qx,qy,qz,qw], [sx,sy,sz]), localOf(u, i) and
// mul(a, b) (column-major, as the native side), jsWorld(u, i) and
// jsOpacity(u, i) computed in script, worldError(n) (the largest difference
// between the native world matrices of the first n nodes of every unit and
// the script's), and pose(u, i, seed).
inline const char* nodeMatrixScript() {
    return R"JS(
var units = [];
function setParent(u, i, pu, pi) { u.parent[i * 2] = pu; u.parent[i * 2 + 1] = pi; }
function setTRS(u, i, t, q, s) { u.trs.set(t.concat(q, s), i * 10); u.dirty[i] |= 0x4; }
// Column-major, as the native side: T * R * S, then parent * local.
function mul(a, b) {
  var o = new Array(16);
  for (var c = 0; c < 4; ++c) for (var r = 0; r < 4; ++r) {
    var s = 0;
    for (var k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
    o[c * 4 + r] = s;
  }
  return o;
}
function localOf(u, i) {
  var t = u.trs.subarray(i * 10, i * 10 + 10), is3D = u.is3D[i] !== 0;
  var x = t[3], y = t[4], z = t[5], w = t[6];
  var R = [1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0,
           2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0,
           2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1];
  var T = [1,0,0,0, 0,1,0,0, 0,0,1,0, t[0], t[1], is3D ? t[2] : 0, 1];
  var S = [t[7],0,0,0, 0,t[8],0,0, 0,0,is3D ? t[9] : 1,0, 0,0,0,1];
  return mul(mul(T, R), S);
}
function jsWorld(u, i) {
  var pi = u.parent[i * 2 + 1], L = localOf(u, i);
  return pi === 0xFFFFFFFF ? L : mul(jsWorld(units[u.parent[i * 2]], pi), L);
}
function jsOpacity(u, i) {
  var pi = u.parent[i * 2 + 1];
  return pi === 0xFFFFFFFF ? u.opacity[i] : Math.trunc(jsOpacity(units[u.parent[i * 2]], pi) * u.opacity[i] / 255);
}
// The largest difference between the native world matrices and the script's.
function worldError(n) {
  var e = 0;
  for (var id = 0; id < units.length; ++id) for (var i = 0; i < n; ++i) {
    var w = jsWorld(units[id], i);
    for (var k = 0; k < 16; ++k) e = Math.max(e, Math.abs(units[id].world[i * 16 + k] - w[k]));
  }
  return e;
}
function pose(u, i, seed) {
  var a = seed * 0.37;
  setTRS(u, i, [Math.sin(a) * 9, Math.cos(a) * 7, seed % 5], [0, 0, Math.sin(a / 2), Math.cos(a / 2)],
         [1 + (seed % 3) * 0.25, 1 - (seed % 4) * 0.125, 1]);
  u.opacity[i] = 255 - (seed * 37) % 200;
  u.dirty[i] |= 0x20;
}
)JS";
}

// Script of quads(rects, rgba): {v: Float32Array, i: Uint16Array} of one quad
// per [x0, y0, x1, y1] in the 20-byte format (position, uv, colour bytes);
// bytes(a), the Uint8Array over an array's buffer.
inline const char* quadScript() {
    return R"JS(
function quads(rects, rgba) {
  var n = rects.length, buf = new ArrayBuffer(n * 80);
  var f = new Float32Array(buf), b = new Uint8Array(buf), idx = new Uint16Array(n * 6);
  for (var q = 0; q < n; ++q) {
    var r = rects[q], pts = [[r[0], r[1]], [r[2], r[1]], [r[2], r[3]], [r[0], r[3]]];
    for (var k = 0; k < 4; ++k) {
      var vi = q * 4 + k;
      f[vi * 5] = pts[k][0]; f[vi * 5 + 1] = pts[k][1]; f[vi * 5 + 2] = 0.25; f[vi * 5 + 3] = 0.75;
      b.set(rgba, vi * 20 + 16);
    }
    var base = q * 4;
    idx.set([base, base + 1, base + 2, base, base + 2, base + 3], q * 6);
  }
  return {v: f, i: idx};
}
function bytes(a) { return new Uint8Array(a.buffer, a.byteOffset, a.byteLength); }
)JS";
}

// The unit's arrays by property name: the common unit's two, then the
// eleven node arrays in updateNodeData's order.
constexpr const char* UNIT_ARRAYS[] = {"header", "slots",   "dirty",   "trs",  "local", "world", "parent",
                                       "zOrder", "culling", "opacity", "is3D", "node",  "skew"};

// Hands a unit's arrays to `pool` as unit `id`; `array(name)` answers the
// unit's script array of that name.
template <typename Array>
void attachUnitArrays(engine::renderer::NodeMemPool& pool, uint64_t id, Array&& array) {
    se::Object* arrays[13];
    for (int i = 0; i < 13; ++i) arrays[i] = array(UNIT_ARRAYS[i]);
    pool.updateCommonData(id, arrays[0], arrays[1]);
    pool.updateNodeData(id, arrays[2], arrays[3], arrays[4], arrays[5], arrays[6], arrays[7], arrays[8], arrays[9],
                        arrays[10], arrays[11], arrays[12]);
}

} // namespace flowtest
