#pragma once

namespace renderertest {

// Script for frames made entirely through the "renderer" classes: a forward
// renderer whose one program maps vertex positions in pixels onto the 32x32
// view (colours from the vertices), a scene with one clearing camera, a
// render flow, a node pool, one effect and a vertex format.
//
// It runs after flowtest::nodeUnitScript(), nodeMatrixScript() and
// quadScript(); a global `extraPrograms` defined before it adds programs to
// the renderer. It adds:
// attachUnit(id, n): makeUnit(n) as roots, handed to the pool as units[id].
// node(id, i, parent): a proxy placed under parent (a proxy) or as a root;
// place(p, parent) moves it.
// moveTo(i, x, y): the position of node i of unit 0.
// quad(i, parent, rgba, x, y): a node of unit 0 drawing a 4x4 quad.
// draw(root, cam): one frame of the flow; the draw calls it made.
inline const char* frameScript() {
    return R"JS(
var VERT = 'precision highp float;\n' +
  'attribute vec2 a_position;\nattribute vec4 a_color;\nuniform mat4 engine_matWorld;\nvarying vec4 v_color;\n' +
  'void main() {\n  vec4 p = engine_matWorld * vec4(a_position, 0.0, 1.0);\n' +
  '  gl_Position = vec4(p.xy / 16.0 - 1.0, 0.0, 1.0);\n  v_color = a_color;\n}\n';
var FRAG = 'precision mediump float;\nvarying vec4 v_color;\nvoid main() { gl_FragColor = v_color; }\n';
var dev = gfx.Device.getInstance();
var forward = new renderer.ForwardRenderer();
forward.init(dev, [{name: 'vcolor', vert: VERT, frag: FRAG, defines: []}].concat(
  typeof extraPrograms === 'undefined' ? [] : extraPrograms), null, 32, 32);
var scene = new renderer.Scene();
function clearingCamera(r, g, b, mask) {
  var c = new renderer.Camera();
  c.setStages(['opaque']); c.setCullingMask(mask); c.setColor(r, g, b, 1); c.setClearFlags(1 | 2 | 4);
  return c;
}
var camera = clearingCamera(0, 0, 0, -1);
scene.addCamera(camera);
var flow = new renderer.RenderFlow(dev, scene, forward);
var pool = new renderer.NodeMemPool();
var fmt = new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2}, {name: 'a_uv0', type: 5126, num: 2},
                                      {name: 'a_color', type: 5121, num: 4, normalize: true}]);
var effect = new renderer.EffectNative();
effect.init([{_name: 't', _passes: [{_programName: 'vcolor', _stage: 'opaque'}]}]);
var variant = new renderer.EffectVariant(effect);
variant.updateHash(1);
var proxies = [];

function attachUnit(id, n) {
  var u = makeUnit(n);
  u.parent.fill(0xFFFFFFFF);
  pool.updateCommonData(id, u.header, u.slots);
  pool.updateNodeData(id, u.dirty, u.trs, u.local, u.world, u.parent, u.zOrder, u.culling, u.opacity, u.is3D,
                      u.node, u.skew);
  units[id] = u;
  return u;
}
function node(id, i, parent) {
  var p = new renderer.NodeProxy(id, i, 'n' + id + '.' + i, 'n');
  p.unit = id; p.index = i;
  place(p, parent);
  proxies.push(p);
  return p;
}
function place(p, parent) {
  var u = units[p.unit];
  u.parent[p.index * 2] = parent ? parent.unit : 0xFFFFFFFF;
  u.parent[p.index * 2 + 1] = parent ? parent.index : 0xFFFFFFFF;
  u.dirty[p.index] |= 0x8;
  p.notifyUpdateParent();
}
function moveTo(i, x, y) { setTRS(units[0], i, [x, y, 0], [0, 0, 0, 1], [1, 1, 1]); }
function quad(i, parent, rgba, x, y) {
  var p = node(0, i, parent), u = units[0];
  u.dirty[i] |= 0x80;
  u.culling[i] = 1;
  var mesh = quads([[0, 0, 4, 4]], rgba), list = new renderer.RenderDataList(), a = new renderer.Assembler();
  list.updateMesh(0, mesh.v, mesh.i);
  a.setVertexFormat(fmt);
  a.setRenderDataList(list);
  a.updateEffect(0, variant);
  a.updateMeshIndex(0, 0);
  p.setAssembler(a);
  p.keep = [mesh, list, a];
  moveTo(i, x, y);
  return p;
}
function draw(root, cam) {
  dev.resetDrawCalls();
  if (cam === undefined) flow.render(root, 0.016); else flow.render(root, 0.016, cam);
  return dev.getDrawCalls();
}
)JS";
}

} // namespace renderertest
