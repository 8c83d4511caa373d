#pragma once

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

// The unit's arrays by property name: the common unit's two, then the
// eleven node arrays in updateNodeData's order.
constexpr const char* UNIT_ARRAYS[] = {"header", "slots",   "dirty",   "trs",  "local", "world", "parent",
                                       "zOrder", "culling", "opacity", "is3D", "node",  "skew"};

} // namespace flowtest
