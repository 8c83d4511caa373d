// The vertex effects a delegate holds, from script: one script object per
// effect, their parameters, and an effect the delegate let go of.
#include "engine/bindings/auto/tests/spine/AttachmentKinds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SpineEffectRows = spinetest::AttachmentKindsTest;

// Three routes lead to the one effect: what initJitter returned, getJitterVertexEffect and
// getVertexEffect. X is set through the delegate's getter and read through `j`, Y the other way
// round, so a copy on either route would show an old value. `was` is joined before the changes and
// stays 1,2.
TEST_F(SpineEffectRows, JitterAmountsAreReadWhereTheyWereSet) {
    EXPECT_EQ(run("var d = new spine.VertexEffectDelegate(), j = d.initJitter(1, 2);"
                  "var was = [j.getJitterX(), j.getJitterY()].join(); d.getJitterVertexEffect().setJitterX(3);"
                  "j.setJitterY(-0.5);"
                  "[j instanceof spine.JitterVertexEffect, j instanceof spine.VertexEffect, j === d.getVertexEffect(),"
                  " was, j.getJitterX(), d.getJitterVertexEffect().getJitterY()].join()"),
              "true,true,true,1,2,3,-0.5");
}

TEST_F(SpineEffectRows, SwirlParametersAndARefusedAngle) {
    ASSERT_TRUE(evalOk("var d = new spine.VertexEffectDelegate(), s = d.initSwirlWithPow(5, 2);"));
    EXPECT_EQ(run("[s === d.getSwirlVertexEffect(), d.getVertexEffect() instanceof spine.SwirlVertexEffect,"
                  " s.getRadius()].join()"),
              "true,true,5");
    // The values are pasted into the setter call and also compared with the printed result, so
    // each must be written as script prints it and be exact in binary: 0.25 comes back as 0.25.
    const char* const pairs[][2] = {{"Radius", "7"},   {"Angle", "45"},   {"CenterX", "1.5"},
                                    {"CenterY", "-2"}, {"WorldX", "100"}, {"WorldY", "0.25"}};
    for (const auto& p : pairs) {
        EXPECT_EQ(run(std::string("s.set") + p[0] + "(" + p[1] + "); d.getSwirlVertexEffect().get" + p[0] + "()"), p[1])
            << p[0];
    }
    EXPECT_NE(
        errorsOf("s.setAngle(NaN)").find("js_engine_spine_SwirlVertexEffect_setAngle : Error processing arguments"),
        std::string::npos);
    // The refused NaN leaves the 45 that the loop set.
    EXPECT_EQ(run("s.getAngle()"), "45");
    // A new effect replaces the old one, whose script object is let go.
    EXPECT_EQ(run("d.initJitter(0, 0); d.getSwirlVertexEffect()"), "null");
    // `s` still refers to the script object, so the call reaches the binding and fails there.
    EXPECT_NE(errorsOf("s.getAngle()").find("js_engine_spine_SwirlVertexEffect_getAngle : Invalid Native Object"),
              std::string::npos);
}

} // namespace
