#pragma once

// A skeleton with one constraint of each kind (IK, transform, path) and an
// animation "all" that keys every kind of timeline, loaded under the uuid
// "rig". The script has `data`, `shown` (a posed real-time display),
// `timelines` (the animation's timelines by class name) and, once
// exposeConstraints() ran, `ik`, `tc` and `pc` (the display's constraints),
// `ikData`, `tcData`, `pcData` (their data) and `bones`/`slots` (the
// display's by name).
#include "engine/bindings/auto/tests/spine/SpineScriptTest.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace spinetest {

constexpr const char kConstrainedRig[] = R"JS(
var atlas = '\ntiny.png\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n' +
  'blue\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n';
var json = JSON.stringify({
  skeleton: { spine: '3.8.99' },
  bones: [ { name: 'root' }, { name: 'upper', parent: 'root', length: 10 },
           { name: 'lower', parent: 'upper', x: 10, length: 10 }, { name: 'goal', parent: 'root', x: 12, y: 8 },
           { name: 'follower', parent: 'root' }, { name: 'rider', parent: 'root' }, { name: 'other', parent: 'root' } ],
  slots: [ { name: 'tip', bone: 'lower', attachment: 'tip' }, { name: 'tint', bone: 'root', dark: '000000' },
           { name: 'mesh', bone: 'root', attachment: 'blue' }, { name: 'track', bone: 'root', attachment: 'track' } ],
  ik: [ { name: 'reach', order: 0, bones: [ 'upper', 'lower' ], target: 'goal', mix: 0.5, softness: 2,
          bendPositive: false, compress: true, stretch: false } ],
  transform: [ { name: 'follow', order: 1, bones: [ 'follower' ], target: 'goal', rotation: 10, x: 1, y: 2,
                 scaleX: 0.5, scaleY: 0.25, shearY: 5, rotateMix: 0.5, translateMix: 0.25, scaleMix: 0.75,
                 shearMix: 0.125, local: true } ],
  path: [ { name: 'rail', order: 2, bones: [ 'rider' ], target: 'track', positionMode: 'fixed',
            spacingMode: 'percent', rotateMode: 'chainScale', rotation: 15, position: 0.5, spacing: 0.25,
            rotateMix: 0.75, translateMix: 0.5 } ],
  skins: [ { name: 'default', attachments: {
    tip: { tip: { type: 'point', x: 1 } },
    mesh: { blue: { type: 'mesh', uvs: [0, 0, 1, 0, 1, 1, 0, 1], triangles: [0, 1, 2, 2, 3, 0],
                    vertices: [-4, -4, 4, -4, 4, 4, -4, 4], hull: 4, width: 8, height: 8 } },
    track: { track: { type: 'path', vertexCount: 6, vertices: [0, 0, 10, 0, 20, 0, 30, 0, 40, 0, 50, 0],
                      lengths: [25, 50] } } } } ],
  events: { footstep: { int: 1 } },
  animations: {
    all: {
      bones: { upper: { rotate: [ { angle: 0 }, { time: 0.5, angle: 45 }, { time: 1, angle: 90 } ],
                        translate: [ { x: 1, y: 2 }, { time: 1, x: 3, y: 4 } ],
                        scale: [ { x: 1, y: 1 }, { time: 1, x: 2, y: 2 } ],
                        shear: [ { x: 0, y: 0 }, { time: 1, x: 10, y: 0 } ] } },
      slots: { tip: { attachment: [ { name: 'tip' }, { time: 1, name: null } ],
                      color: [ { color: 'ff0000ff' }, { time: 1, color: '00ff00ff' } ] },
               tint: { twoColor: [ { light: 'ffffffff', dark: '000000' }, { time: 1, light: 'ff0000ff', dark: '00ff00' } ] } },
      ik: { reach: [ { mix: 1 }, { time: 1, mix: 0 } ] },
      transform: { follow: [ { }, { time: 1, rotateMix: 0 } ] },
      path: { rail: { position: [ { }, { time: 1, position: 1 } ], spacing: [ { }, { time: 1, spacing: 2 } ],
                      mix: [ { }, { time: 1, rotateMix: 0 } ] } },
      deform: { default: { mesh: { blue: [ { }, { time: 1, vertices: [ 1, 1 ] } ] } } },
      drawOrder: [ { time: 0.5, offsets: [ { slot: 'tip', offset: 1 } ] } ],
      events: [ { time: 0.25, name: 'footstep' }, { time: 0.75, name: 'footstep' } ]
    }
  }
});
var tex = new middleware.Texture2D();
tex.setPixelsWide(16);
tex.setPixelsHigh(16);
var data = spine.initSkeletonData('rig', json, atlas, {'tiny.png': tex}, 1);
var shown = new spine.SkeletonAnimation();
spine.initSkeletonRenderer(shown, 'rig');
shown.updateWorldTransform();
var timelines = {};
shown.findAnimation('all').getTimelines().forEach(function (t) { timelines[t.constructor.name] = t; });
)JS";

class ConstrainedRigTest : public SpineScriptTest {
protected:
    ConstrainedRigTest() : SpineScriptTest(kConstrainedRig, "rig") {}

    // What a call writes to standard error; its result must be undefined.
    std::string errorsOf(const std::string& script) {
        testsupport::OutputCapture capture;
        EXPECT_EQ(run(script), "undefined") << script;
        return capture.err();
    }

    // Each call (script, binding) reports "<binding> : Invalid Native Object".
    void expectUnbound(const std::vector<std::pair<const char*, const char*>>& calls) {
        for (const auto& call : calls) {
            SCOPED_TRACE(call.first);
            EXPECT_NE(errorsOf(call.first).find(std::string(call.second) + " : Invalid Native Object"),
                      std::string::npos);
        }
    }

    // The display's constraints, their data and its bones and slots, as
    // script globals (found natively, as scripts find them through the
    // skeleton and its data).
    void exposeConstraints() {
        se::AutoHandleScope scope;
        se::Value shownSkeleton = eval("shown.getSkeleton()");
        ASSERT_TRUE(shownSkeleton.isObject());
        auto* skeleton = static_cast<spine::Skeleton*>(shownSkeleton.toObject()->getPrivateData());
        ASSERT_NE(skeleton, nullptr);
        se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
        auto expose = [global](const char* name, auto* native) {
            se::Value v;
            ASSERT_TRUE(jsb::ResultConverter<std::remove_pointer_t<decltype(native)>*>::to(native, &v));
            global->setProperty(name, v);
        };
        expose("ik", skeleton->findIkConstraint("reach"));
        expose("tc", skeleton->findTransformConstraint("follow"));
        expose("pc", skeleton->findPathConstraint("rail"));
        expose("ikData", skeleton->getData()->findIkConstraint("reach"));
        expose("tcData", skeleton->getData()->findTransformConstraint("follow"));
        expose("pcData", skeleton->getData()->findPathConstraint("rail"));
        ASSERT_TRUE(evalOk("var bones = {}, slots = {};"));
        for (const char* bone : {"root", "upper", "lower", "goal", "follower", "rider", "other"}) {
            se::Value v;
            ASSERT_TRUE(jsb::ResultConverter<spine::Bone*>::to(skeleton->findBone(bone), &v));
            se::Value bones;
            ASSERT_TRUE(global->getProperty("bones", &bones));
            bones.toObject()->setProperty(bone, v);
        }
        for (const char* slot : {"tip", "tint", "mesh", "track"}) {
            se::Value v;
            ASSERT_TRUE(jsb::ResultConverter<spine::Slot*>::to(skeleton->findSlot(slot), &v));
            se::Value slots;
            ASSERT_TRUE(global->getProperty("slots", &slots));
            slots.toObject()->setProperty(slot, v);
        }
    }

    // Drops the display and the script's holds on the data's objects, then
    // frees the data: their script objects lose their native objects.
    void freeTheData() {
        ASSERT_TRUE(evalOk("shown = null; spine.disposeSkeletonData('rig');"));
        collectGarbage();
        collectGarbage();
        engine::drainAutoreleasePool();
    }
};

} // namespace spinetest
