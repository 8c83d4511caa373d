// Every function and accessor on the prototype of every "spine" class,
// called on the prototype itself, reports "Invalid Native Object" under its
// own binding name; objects that a script makes with `new` on a class
// without script constructor have no native object either, and receivers of
// an unrelated class are refused the same way.
#include "engine/bindings/auto/tests/spine/AttachmentKinds.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using SpinePrototypeSweep = spinetest::AttachmentKindsTest;

// Rows whose binding name is not their script name.
const std::map<std::string, std::string> kBindingNames = {
    {"SkeletonAnimation.setTrackCompleteListenerNative", "setTrackCompleteListener"},
    {"SkeletonAnimation.setCompleteListenerNative", "setCompleteListener"},
};

// "Class.member" of every prototype function (calls) and accessor (reads),
// the display renderer's prototype under its native name; "ctor" makes an
// object and checks nothing, so it is left out.
const char kMembers[] = R"JS(
(function () {
  var out = [];
  function sweep(name, proto) {
    Object.getOwnPropertyNames(proto).forEach(function (key) {
      if (key === 'constructor' || key === 'ctor') return;
      var d = Object.getOwnPropertyDescriptor(proto, key);
      if (typeof d.value === 'function') out.push(name + '.' + key);
      else if (d.get) out.push(name + '.get ' + key);
    });
  }
  Object.keys(spine).forEach(function (k) {
    if (typeof spine[k] === 'function' && spine[k].prototype) sweep(k, spine[k].prototype);
  });
  sweep('SkeletonRenderer', Object.getPrototypeOf(spine.SkeletonAnimation.prototype));
  return out.join('|');
})()
)JS";

// The script that reaches `member` ("Class.name" or "Class.get name") on
// its class's prototype, with that prototype as receiver.
std::string protoOf(const std::string& cls) {
    return cls == "SkeletonRenderer" ? "Object.getPrototypeOf(spine.SkeletonAnimation.prototype)"
                                     : "spine." + cls + ".prototype";
}

TEST_F(SpinePrototypeSweep, EveryPrototypeMemberReportsItsOwnBindingName) {
    const std::string listed = run(kMembers);
    ASSERT_NE(listed, "<failed>");
    const std::regex report("js_engine_spine_(\\w+) : Invalid Native Object");
    size_t swept = 0;
    for (const std::string& member : testsupport::lines(std::regex_replace(listed, std::regex("\\|"), "\n"))) {
        const size_t dot = member.find('.');
        const std::string cls = member.substr(0, dot);
        std::string name = member.substr(dot + 1);
        const bool accessor = name.rfind("get ", 0) == 0;
        if (accessor) name = name.substr(4);
        std::string binding = accessor ? "get_" + name : name;
        const auto renamed = kBindingNames.find(cls + "." + name);
        if (renamed != kBindingNames.end()) binding = renamed->second;
        const std::string script = accessor ? protoOf(cls) + "['" + name + "']" : protoOf(cls) + "['" + name + "']()";

        testsupport::OutputCapture capture;
        EXPECT_EQ(run(script), "undefined") << script;
        const std::string err = capture.err();
        std::smatch found;
        ASSERT_TRUE(std::regex_search(err, found, report)) << script << "\n" << err;
        EXPECT_EQ(found[1].str(), cls + "_" + binding) << script;
        EXPECT_NE(err.find("Failed to invoke js_engine_spine_" + cls + "_" + binding), std::string::npos)
            << script << "\n"
            << err;
        ++swept;
    }
    // The display classes' rows alone are well over a hundred.
    EXPECT_GT(swept, 100u);
}

TEST_F(SpinePrototypeSweep, APathConstraintPrototypeReportsGetSpacing) {
    if (run("typeof spine.PathConstraint.prototype.getSpacing") != "function") {
        GTEST_SKIP() << "PathConstraint has no getSpacing row yet";
    }
    testsupport::OutputCapture capture;
    EXPECT_EQ(run("spine.PathConstraint.prototype.getSpacing()"), "undefined");
    EXPECT_NE(capture.err().find("js_engine_spine_PathConstraint_getSpacing : Invalid Native Object"),
              std::string::npos)
        << capture.err();
}

TEST_F(SpinePrototypeSweep, NewWithoutScriptConstructorAndForeignReceiversHaveNoNativeObject) {
    struct Case {
        const char* script;
        const char* text;
    };
    const Case cases[] = {
        {"new spine.PointAttachment().getX()", "js_engine_spine_PointAttachment_getX : Invalid Native Object"},
        {"new spine.Attachment().getName()", "js_engine_spine_Attachment_getName : Invalid Native Object"},
        {"new spine.EventData().getName()", "js_engine_spine_EventData_getName : Invalid Native Object"},
        {"new spine.SkeletonBounds().getWidth()", "js_engine_spine_SkeletonBounds_getWidth : Invalid Native Object"},
        // A method moved onto an object of another class.
        {"spine.PointAttachment.prototype.getX.call(kinds.RegionAttachment)",
         "js_engine_spine_PointAttachment_getX : Invalid Native Object"},
        {"spine.MeshAttachment.prototype.getHullLength.call(kinds.PathAttachment)",
         "js_engine_spine_MeshAttachment_getHullLength : Invalid Native Object"},
        {"spine.EventData.prototype.getName.call(fired)", "js_engine_spine_EventData_getName : Invalid Native Object"},
    };
    for (const Case& c : cases) {
        const std::string err = errorsOf(c.script);
        EXPECT_NE(err.find(c.text), std::string::npos) << c.script << "\n" << err;
    }
    // A subclass's object passes for its parent class.
    EXPECT_EQ(run("spine.Attachment.prototype.getName.call(kinds.MeshAttachment)"), "blue");
}

} // namespace
