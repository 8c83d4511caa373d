// Every function and accessor on the prototype of every "spine" class,
// called on the prototype itself, reports "Invalid Native Object" under its
// own binding name; objects that a script makes with `new` on a class
// without script constructor have no native object either, and receivers of
// an unrelated class are refused the same way.
#include "engine/bindings/auto/tests/spine/AttachmentKinds.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using SpinePrototypeSweep = spinetest::AttachmentKindsTest;

// Rows whose binding name is not their script name.
const std::map<std::string, std::string> kBindingNames = {
    {"SkeletonAnimation.setTrackCompleteListenerNative", "setTrackCompleteListener"},
    {"SkeletonAnimation.setCompleteListenerNative", "setCompleteListener"},
};

// "Class.name" of every own property of every class's prototype, the
// display renderer's prototype under its native name. The names alone: a
// property's descriptor would run its getter. "ctor" makes an object and
// checks nothing, so it is left out.
const char kMembers[] = R"JS(
(function () {
  var out = [];
  function sweep(name, proto) {
    Object.getOwnPropertyNames(proto).forEach(function (key) {
      if (key !== 'constructor' && key !== 'ctor') out.push(name + '.' + key);
    });
  }
  Object.keys(spine).forEach(function (k) {
    if (typeof spine[k] === 'function' && spine[k].prototype) sweep(k, spine[k].prototype);
  });
  sweep('SkeletonRenderer', Object.getPrototypeOf(spine.SkeletonAnimation.prototype));
  return out.join('|');
})()
)JS";

// The prototype of the class `cls` names.
std::string protoOf(const std::string& cls) {
    return cls == "SkeletonRenderer" ? "Object.getPrototypeOf(spine.SkeletonAnimation.prototype)"
                                     : "spine." + cls + ".prototype";
}

using ScriptRunner = std::function<std::string(const std::string&)>;

// `err` reports js_engine_spine_<binding> as without native object, and
// nothing else under that form.
void expectInvalidNative(const std::string& err, const std::string& binding, const std::string& script) {
    static const std::regex report("js_engine_spine_(\\w+) : Invalid Native Object");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(err, found, report)) << script << "\n" << err;
    EXPECT_EQ(found[1].str(), binding) << script;
    EXPECT_NE(err.find("Failed to invoke js_engine_spine_" + binding), std::string::npos) << script << "\n" << err;
}

// The member `name` of class `cls` on `receiver` (a script expression):
// a function is called on it, a property read and written, which runs its
// accessors with that receiver. Answers whether it was a function.
bool expectMemberWithoutNative(ScriptRunner run, const std::string& receiver, const std::string& cls,
                               const std::string& name) {
    const std::string expr = receiver + "['" + name + "']";
    std::string kind, readErr;
    {
        testsupport::OutputCapture capture;
        kind = run("typeof " + expr);
        readErr = capture.err();
    }
    if (kind == "function") {
        EXPECT_EQ(readErr, "") << expr;
        const auto renamed = kBindingNames.find(cls + "." + name);
        const std::string binding = renamed != kBindingNames.end() ? renamed->second : name;
        testsupport::OutputCapture capture;
        EXPECT_EQ(run(expr + "()"), "undefined") << expr;
        expectInvalidNative(capture.err(), cls + "_" + binding, expr + "()");
        return true;
    }
    EXPECT_EQ(kind, "undefined") << expr;
    expectInvalidNative(readErr, cls + "_get_" + name, expr);
    testsupport::OutputCapture capture;
    run(expr + " = 0");
    expectInvalidNative(capture.err(), cls + "_set_" + name, expr + " = 0");
    return false;
}

// Every member, on its prototype and on what `new` makes of a class without
// script constructor (an object that has no native object either).
TEST_F(SpinePrototypeSweep, EveryPrototypeMemberReportsItsOwnBindingName) {
    const std::string listed = run(kMembers);
    ASSERT_NE(listed, "<failed>");
    ScriptRunner runner = [this](const std::string& script) { return run(script); };
    std::set<std::string> unbound;
    size_t methods = 0, properties = 0;
    ASSERT_TRUE(evalOk("var made = {};"));
    for (const std::string& member : testsupport::lines(std::regex_replace(listed, std::regex("\\|"), "\n"))) {
        const size_t dot = member.find('.');
        const std::string cls = member.substr(0, dot);
        const std::string name = member.substr(dot + 1);
        const std::string instance = "made['" + cls + "']";
        if (cls != "SkeletonRenderer" && run("'" + cls + "' in made") == "false") {
            testsupport::OutputCapture quiet;
            run("try { " + instance + " = new spine." + cls + "(); } catch (e) { " + instance + " = null; }");
            se::AutoHandleScope scope;
            const se::Value v = eval(instance);
            if (v.isObject() && v.toObject()->getPrivateData() == nullptr) unbound.insert(cls);
        }
        (expectMemberWithoutNative(runner, protoOf(cls), cls, name) ? methods : properties) += 1;
        if (unbound.count(cls) != 0) expectMemberWithoutNative(runner, instance, cls, name);
    }
    // The display classes' rows alone are well over a hundred; every
    // runtime class has no script constructor.
    EXPECT_GT(methods, 100u) << properties;
    EXPECT_EQ(unbound.count("PointAttachment") + unbound.count("Event") + unbound.count("SkeletonBounds"), 3u);
    EXPECT_EQ(unbound.count("SkeletonAnimation"), 0u);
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
