// The script surface: every global the host defines, and every namespace,
// class, function and property below it, in definition order, as one text
// compared with a checked-in golden. It grows as modules land; accept a new
// one with scripts/promote-goldens after reading its difference.

#include "app/ModuleRegistration.h"
#include "app/tests/support/InProcess.h"
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "tests/support/Golden.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>
#include <v8.h>

#include <string>

namespace {

// Walks what the host added to a fresh context's globals. Getters and
// setters are described, never called; values other than objects and
// functions only by name; an object met twice is named where first seen.
const char kWalker[] = R"JS(
(function (builtins) {
    var lines = [];
    var seen = new Map();
    var hidden = { length: 1, name: 1, prototype: 1, arguments: 1, caller: 1 };
    function isClass(f) {
        return typeof f.prototype === 'object' && f.prototype !== null &&
            (Object.getOwnPropertyNames(f.prototype).length > 1 ||
             Object.getPrototypeOf(f.prototype) !== Object.prototype || /^[A-Z]/.test(f.name));
    }
    function members(obj, path, indent, skip) {
        Object.getOwnPropertyNames(obj).forEach(function (name) {
            if (skip(name)) return;
            var d = Object.getOwnPropertyDescriptor(obj, name);
            if (d.get || d.set) {
                lines.push(indent + 'property ' + name + (d.set ? '' : ' (read-only)'));
                return;
            }
            describe(d.value, name, path + name, indent);
        });
    }
    function describe(v, name, path, indent) {
        var type = v === null ? 'null' : typeof v;
        if (type !== 'object' && type !== 'function') {
            lines.push(indent + 'property ' + name);
            return;
        }
        if (seen.has(v)) {
            lines.push(indent + name + ' = ' + seen.get(v));
            return;
        }
        seen.set(v, path);
        if (type === 'function' && isClass(v)) {
            var parent = Object.getPrototypeOf(v.prototype);
            var base = parent && parent !== Object.prototype && parent.constructor ?
                ' extends ' + parent.constructor.name : '';
            lines.push(indent + 'class ' + name + base);
            members(v, path + '.', indent + '  static ', function (k) { return hidden[k]; });
            members(v.prototype, path + '.prototype.', indent + '  ', function (k) { return k === 'constructor'; });
        } else if (type === 'function') {
            lines.push(indent + 'function ' + name);
        } else {
            var proto = Object.getPrototypeOf(v);
            var of = proto && proto !== Object.prototype && proto.constructor ? ': ' + proto.constructor.name : '';
            lines.push(indent + 'namespace ' + name + of);
            members(v, path + '.', indent + '  ', function () { return false; });
        }
    }
    seen.set(globalThis, 'globalThis');
    members(globalThis, '', '', function (k) { return builtins.indexOf(k) >= 0; });
    return lines.join('\n') + '\n';
})
)JS";

// The names a bare context starts with: the language's own globals.
std::string builtinNames(v8::Isolate* isolate) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> bare = v8::Context::New(isolate);
    v8::Context::Scope enter(bare);
    const char* text = "JSON.stringify(Object.getOwnPropertyNames(globalThis))";
    v8::Local<v8::Script> script =
        v8::Script::Compile(bare, v8::String::NewFromUtf8(isolate, text).ToLocalChecked()).ToLocalChecked();
    v8::String::Utf8Value names(isolate, script->Run(bare).ToLocalChecked());
    return *names;
}

TEST(ScriptSurface, MatchesTheGolden) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", "");
    game.write("main.js", "void 0;"); // runs, defining nothing
    // Walked at the first frame, once every module and both scripts ran.
    std::string surface;
    int target = 0;
    jsb_set_module_registration_observer([&](const char* name) {
        if (std::string(name) != "jsb_register_global_variables") return;
        engine::MainThread::scheduler()->schedule(
            [&](float) {
                if (!surface.empty()) return;
                se::AutoHandleScope scope;
                const std::string walk = std::string(kWalker) + "(" + builtinNames(v8::Isolate::GetCurrent()) + ")";
                se::Value text;
                // Native accessors answer reads on a prototype with an error line.
                testsupport::OutputCapture quiet;
                if (se::ScriptEngine::getInstance()->evalString(walk.c_str(), -1, &text)) surface = text.toString();
            },
            &target, 0.0f, false, "surface");
    });
    const int status = runInProcess(game, {"--frames", "2", "--fast"});
    jsb_set_module_registration_observer(nullptr);
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(surface.empty());
    testsupport::expectMatchesGoldenText(surface, "app/tests/host/golden/script-surface.txt");
}

} // namespace
