#pragma once

// A skeleton showing one attachment of every kind, with an event, loaded
// under the uuid "kinds"; `display()` makes a posed real-time display of it
// and `kinds` holds one attachment of each kind by its class name.
#include "engine/bindings/auto/tests/spine/SpineScriptTest.h"
#include "engine/bindings/jswrapper/NativePtrConversions.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/spine/runtime/SkeletonBounds.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace spinetest {

constexpr const char kAttachmentKinds[] = R"JS(
var atlas = '\ntiny.png\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n' +
  'red\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n' +
  'blue\n  rotate: false\n  xy: 8, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n';
var json = JSON.stringify({
  skeleton: { spine: '3.8.99' },
  bones: [ { name: 'root' }, { name: 'b', parent: 'root', length: 10 } ],
  slots: [ { name: 'region', bone: 'root', attachment: 'red' }, { name: 'mesh', bone: 'root', attachment: 'blue' },
           { name: 'box', bone: 'b', attachment: 'box' }, { name: 'clip', bone: 'root', attachment: 'clip' },
           { name: 'path', bone: 'root', attachment: 'path' }, { name: 'point', bone: 'b', attachment: 'point' } ],
  skins: [ { name: 'default', attachments: {
    region: { red: { x: 1.5, width: 8, height: 8 } },
    mesh: { blue: { type: 'mesh', uvs: [0, 0, 1, 0, 1, 1, 0, 1], triangles: [0, 1, 2, 2, 3, 0],
                    vertices: [-4, -4, 4, -4, 4, 4, -4, 4], hull: 4, edges: [0, 2, 2, 4, 4, 6, 6, 0],
                    width: 8, height: 8 } },
    box: { box: { type: 'boundingbox', vertexCount: 4, vertices: [0, 0, 10, 0, 10, 10, 0, 10] } },
    clip: { clip: { type: 'clipping', end: 'path', vertexCount: 3, vertices: [0, 0, 5, 0, 0, 5] } },
    path: { path: { type: 'path', closed: true, constantSpeed: false, vertexCount: 6,
                    vertices: [0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5], lengths: [10, 20] } },
    point: { point: { type: 'point', x: 3, y: 4, rotation: 30 } } } } ],
  events: { footstep: { int: 1, float: 0.5, string: 'step', audio: 'step.ogg', volume: 0.75, balance: -0.5 } },
  animations: { walk: { events: [ { time: 0.25, name: 'footstep' } ] } }
});
var tex = new middleware.Texture2D();
tex.setPixelsWide(16);
tex.setPixelsHigh(16);
var data = spine.initSkeletonData('kinds', json, atlas, {'tiny.png': tex}, 1);
function display() {
  var a = new spine.SkeletonAnimation();
  spine.initSkeletonRenderer(a, 'kinds');
  a.updateWorldTransform();
  return a;
}
var shown = display();
var kinds = {
  RegionAttachment: shown.getAttachment('region', 'red'),
  MeshAttachment: shown.getAttachment('mesh', 'blue'),
  BoundingBoxAttachment: shown.getAttachment('box', 'box'),
  ClippingAttachment: shown.getAttachment('clip', 'clip'),
  PathAttachment: shown.getAttachment('path', 'path'),
  PointAttachment: shown.getAttachment('point', 'point')
};
// The event the display's animation fires, and its data.
var fired = null;
shown.setEventListener(function (entry, event) { fired = event; });
shown.setAnimation(0, 'walk', false);
shown.update(0.5);
)JS";

class AttachmentKindsTest : public SpineScriptTest {
protected:
    AttachmentKindsTest() : SpineScriptTest(kAttachmentKinds, "kinds") {}

    // Objects the test made itself outlive the engine, as the runtime's do.
    void TearDown() override {
        SpineScriptTest::TearDown();
        made.clear();
    }

    // What a call writes to standard error; its result must be undefined.
    std::string errorsOf(const std::string& script) {
        testsupport::OutputCapture capture;
        EXPECT_EQ(run(script), "undefined") << script;
        return capture.err();
    }

    // Drops the display and the script's holds on the data's objects, then
    // frees the data: their script objects lose their native objects.
    void freeTheData() {
        ASSERT_TRUE(evalOk("shown = null; kinds = null; fired = null; spine.disposeSkeletonData('kinds');"));
        collectGarbage();
        collectGarbage();
        engine::drainAutoreleasePool();
    }

    // The global "bounds": the bounds of the shown display's skeleton, with
    // its box.
    void exposeBounds() {
        se::AutoHandleScope scope;
        se::Value skeleton = eval("shown.getSkeleton()");
        ASSERT_TRUE(skeleton.isObject());
        auto* native = static_cast<spine::Skeleton*>(skeleton.toObject()->getPrivateData());
        ASSERT_NE(native, nullptr);
        expose("bounds", new spine::SkeletonBounds())->update(*native, true);
    }

    // The global `name` set to the script object of `native`, which the
    // test owns.
    template <typename T>
    T* expose(const char* name, T* native) {
        made.emplace_back(native);
        se::AutoHandleScope scope;
        se::Value v;
        EXPECT_TRUE(jsb::ResultConverter<T*>::to(native, &v));
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty(name, v);
        return native;
    }

    std::vector<std::unique_ptr<spine::SpineObject>> made;
};

} // namespace spinetest
