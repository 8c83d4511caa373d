// The embedded V8 starts with the host's flags, runs a script and collects
// garbage through the exposed hook.
#include <gtest/gtest.h>

#include <libplatform/libplatform.h>
#include <v8.h>

#include <cstring>
#include <memory>

TEST(V8Smoke, EvaluatesScriptAndCollectsGarbage) {
    const char flags[] = " --jitless --expose-gc-as=__jsb_gc__";
    // Flags have to be in place before V8 initializes, and the collection hook exists only in
    // contexts made after its flag is set.
    v8::V8::SetFlagsFromString(flags, std::strlen(flags));
    std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    ASSERT_TRUE(v8::V8::Initialize());

    v8::Isolate::CreateParams params;
    // The isolate uses the allocator without owning it, so it is deleted by hand, after the
    // isolate is disposed.
    params.array_buffer_allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
    v8::Isolate* isolate = v8::Isolate::New(params);
    {
        // The block ends the handle, context and isolate scopes before Dispose, which must not run
        // while the isolate is still entered.
        v8::Isolate::Scope isolateScope(isolate);
        v8::HandleScope handles(isolate);
        v8::Local<v8::Context> context = v8::Context::New(isolate);
        v8::Context::Scope contextScope(context);

        // ToLocalChecked ends the process on a syntax error or an exception, so a broken script
        // cannot pass unnoticed.
        auto run = [&](const char* text) {
            v8::Local<v8::String> source = v8::String::NewFromUtf8(isolate, text).ToLocalChecked();
            v8::Local<v8::Script> script = v8::Script::Compile(context, source).ToLocalChecked();
            return script->Run(context).ToLocalChecked();
        };
        EXPECT_EQ(42, run("var o = {a: 40}; o.a + 2")->Int32Value(context).FromJust());
        EXPECT_TRUE(run("typeof __jsb_gc__ === 'function'")->BooleanValue(isolate));
        // Each pass drops the previous object, leaving only the one with i = 999 reachable through
        // the global; it must survive the collection.
        run("for (var i = 0; i < 1000; ++i) { o = {i: i, s: 'x'.repeat(100)}; } __jsb_gc__();");
        EXPECT_EQ(999, run("o.i")->Int32Value(context).FromJust());
    }
    isolate->Dispose();
    delete params.array_buffer_allocator;
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
}
