#pragma once

#include "engine/bindings/auto/tests/spine/SpineScriptTest.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

// A figure for the runtime classes' rows: a bone tree, three slots (a region,
// a mesh and an empty one with a point in the skin), an IK and a transform
// constraint, two skins, an event and an animation. The script loads it
// under the uuid "fig" as `data`, shows it in the display `a` and names its
// skeleton `sk`.
namespace spinetest {

constexpr const char kFigure[] = R"JS(
var atlas = '\nfig.png\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n' +
  'red\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n' +
  'blue\n  rotate: false\n  xy: 8, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n';
var json = JSON.stringify({
  skeleton: { spine: '3.8.99', hash: 'h1', width: 40, height: 30, fps: 24, images: './img/' },
  bones: [ { name: 'root' },
           { name: 'hip', parent: 'root', x: 5, y: 2 },
           { name: 'arm', parent: 'hip', length: 10, rotation: 90, transform: 'noScale' },
           { name: 'hand', parent: 'arm', x: 10 },
           { name: 'target', parent: 'root', x: 20, y: 20 },
           { name: 'tail', parent: 'root', x: -5 } ],
  slots: [ { name: 'body', bone: 'root', attachment: 'red', color: 'ff000080', blend: 'additive' },
           { name: 'arm', bone: 'arm', attachment: 'sleeve', dark: '336699' },
           { name: 'glove', bone: 'hand' } ],
  ik: [ { name: 'reach', bones: [ 'arm' ], target: 'target' } ],
  transform: [ { name: 'follow', bones: [ 'tail' ], target: 'hip' } ],
  skins: [ { name: 'default', attachments: {
               body: { red: { width: 8, height: 8 }, blue: { width: 8, height: 8 } },
               arm: { sleeve: { type: 'mesh', path: 'red', uvs: [ 0, 0, 1, 0, 1, 1, 0, 1 ],
                                triangles: [ 0, 1, 2, 2, 3, 0 ], vertices: [ 0, 0, 8, 0, 8, 8, 0, 8 ],
                                hull: 4, width: 8, height: 8 } },
               glove: { tip: { type: 'point', x: 1 } } } },
           { name: 'alt', bones: [ 'tail' ], ik: [ 'reach' ],
             attachments: { body: { red: { name: 'blue', width: 8, height: 8 } } } } ],
  events: { step: { int: 1 } },
  animations: { wave: { bones: { arm: { rotate: [ { angle: 0 }, { time: 1, angle: 30 } ] } } } }
});
var tex = new middleware.Texture2D();
tex.setPixelsWide(16);
tex.setPixelsHigh(16);
var data = spine.initSkeletonData('fig', json, atlas, {'fig.png': tex}, 1);
var a = new spine.SkeletonAnimation();
spine.initSkeletonRenderer(a, 'fig');
var sk = a.getSkeleton();
)JS";

class FigureTest : public SpineScriptTest {
protected:
    FigureTest() : SpineScriptTest(kFigure, "fig") {}

    struct BadCall {
        const char* script;
        const char* report;
    };

    // Each call answers undefined and writes its report.
    void expectReports(std::initializer_list<BadCall> calls) {
        for (const BadCall& c : calls) {
            std::string result, err;
            {
                testsupport::OutputCapture capture;
                result = run(c.script);
                err = capture.err();
            }
            EXPECT_EQ(result, "undefined") << c.script;
            EXPECT_NE(err.find(c.report), std::string::npos) << c.script << "\n" << err;
        }
    }
};

} // namespace spinetest
