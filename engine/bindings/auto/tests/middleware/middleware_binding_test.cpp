// The "middleware" script classes, driven from script through the engine.
#include "engine/bindings/auto/jsb_engine_editor_support_auto.h"
#include "engine/bindings/auto/jsb_gfx_auto.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/Texture2D.h"
#include "engine/renderer/gfx/GLStateCache.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <string>
#include <vector>

namespace {

using engine::middleware::MiddlewareManager;
using MTexture = engine::middleware::Texture2D;
using Capture = testsupport::OutputCapture;

// Drives the script classes middleware.MiddlewareManager and middleware.Texture2D through an
// engine started anew for each test. Results are read back as strings, and what a script cannot
// see, such as reference counts, is checked on the native object that native() returns. Much of it
// is about lifetimes: which side keeps a texture, a manager or a callback function alive across
// garbage collections. Expected reports are searched for as parts of the captured standard error,
// not compared whole.
const char* const kSource = "engine/bindings/auto/jsb_engine_editor_support_auto";

class MiddlewareBindingTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override {
        // A GL context has to exist before a framebuffer is bound or a texture is made. ASSERT
        // ends the set-up here, so nothing below runs without one.
        ASSERT_TRUE(testsupport::ensureGLContext()) << "no surfaceless EGL context";
        testsupport::hostFramebuffer().bind();
        // The cache is reached through a static call, so values from an earlier test in the same
        // process could otherwise disagree with the real GL state.
        engine::renderer::GLStateCache::invalidate();
        ASSERT_TRUE(startEngine({register_all_gfx, register_all_engine_editor_support}, true));
    }
    void TearDown() override {
        // The engine stops first, so script objects wrapping the manager are let go while it still
        // exists. The singleton is not tied to the engine and would carry its producers into the
        // next test.
        stopEngine();
        MiddlewareManager::destroyInstance();
    }

    // The native object bound to what the script evaluates to.
    template <typename T>
    T* native(const std::string& script) {
        // The cast is unchecked, so T has to be the class the script object was bound to. A script
        // that gives null or a number yields nullptr. The pointer does not keep the object alive:
        // v is gone on return.
        se::Value v = eval(script);
        return v.isObject() ? static_cast<T*>(v.toObject()->getPrivateData()) : nullptr;
    }
};

// Counts how often a manager updates it, which tells the tests which manager a script call
// reached.
class Producer : public engine::middleware::IMiddleware {
public:
    void update(float) override { ++updates; }
    void render(float) override {}
    uint32_t getRenderOrder() override { return 0; }
    int updates = 0;
};

TEST_F(MiddlewareBindingTest, NamespaceHoldsTheManagerThenTheTextureWithoutParents) {
    // Object.keys lists names in the order they were added, so this also fixes the order of
    // registration.
    EXPECT_EQ(run("Object.keys(middleware).join()"), "MiddlewareManager,Texture2D");
    EXPECT_EQ(run("[middleware.MiddlewareManager, middleware.Texture2D].map(c => "
                  "Object.getPrototypeOf(c.prototype) === Object.prototype).join()"),
              "true,true");
    // Both namespaces have a class of this name, and they must stay two different classes.
    EXPECT_EQ(run("middleware.Texture2D === gfx.Texture2D"), "false");
    // The constructor hands its arguments to "_ctor".
    EXPECT_EQ(run("middleware.Texture2D.prototype._ctor = function (a) { this.made = a; };"
                  "new middleware.Texture2D(5).made"),
              "5");
}

TEST_F(MiddlewareBindingTest, TextureStartsAtZeroAndKeepsSignedIntegers) {
    // The last field is empty because join writes null and undefined as nothing.
    EXPECT_EQ(run("const t = new middleware.Texture2D();"
                  "[t.getPixelsWide(), t.getPixelsHigh(), t.getRealTextureIndex(), t.getNativeTexture()].join()"),
              "0,0,0,");
    // The cases take both ends of the signed 32-bit range, a fraction that loses its decimals (3.7
    // gives 3) and a boolean that counts as 1.
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"-5", "-5"}, {"2147483647", "2147483647"}, {"-2147483648", "-2147483648"}, {"3.7", "3"}, {"true", "1"}};
    for (const auto& c : cases) {
        for (const char* property : {"PixelsWide", "PixelsHigh", "RealTextureIndex"}) {
            // For "PixelsWide" and "-5" the script sets -5 and ends with t.getPixelsWide(), whose
            // value is the result of the block. The braces keep t local, so every round can
            // declare it again.
            const std::string script = std::string("{ const t = new middleware.Texture2D(); t.set") + property + "(" +
                                       c.value + "); t.get" + property + "(); }";
            EXPECT_EQ(run(script), c.expected) << script;
        }
    }
    std::string err;
    {
        Capture cap;
        // The failed conversion must leave the 7 from the call before it.
        EXPECT_EQ(run("{ const t = new middleware.Texture2D(); t.setPixelsWide(7); t.setPixelsWide('x'); "
                      "t.getPixelsWide(); }"),
                  "7");
        err = cap.err();
    }
    EXPECT_NE(err.find("js_engine_editor_support_Texture2D_setPixelsWide : Error processing arguments"),
              std::string::npos)
        << err;
}

TEST_F(MiddlewareBindingTest, NativeTextureIsTheSameScriptObjectWithOneReferenceMore) {
    // The same texture is set twice on purpose: the count checked below shows that this adds one
    // reference, not two.
    EXPECT_EQ(run("var g = new gfx.Texture2D(), t = new middleware.Texture2D();"
                  "t.setNativeTexture(g); t.setNativeTexture(g); t.getNativeTexture() === g"),
              "true");
    auto* texture = native<engine::renderer::Texture2D>("g");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(native<MTexture>("t")->getNativeTexture(), texture);
    // The script object's reference and the middleware texture's.
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    // Null is a valid argument and gives the reference back, so only the script object's own
    // remains.
    EXPECT_EQ(run("t.setNativeTexture(null); t.getNativeTexture()"), "null");
    EXPECT_EQ(texture->getReferenceCount(), 1u);

    std::string err;
    {
        Capture cap;
        // A middleware texture is an object of the wrong class here. The value stays null, as the
        // call before left it.
        EXPECT_EQ(run("t.setNativeTexture(new middleware.Texture2D()); t.getNativeTexture()"), "null");
        err = cap.err();
    }
    EXPECT_NE(err.find("js_engine_editor_support_Texture2D_setNativeTexture : Error processing arguments"),
              std::string::npos)
        << err;
}

TEST_F(MiddlewareBindingTest, SetTexParametersFromScriptAlwaysFails) {
    const struct {
        const char* call;
        const char* report;
    } cases[] = {
        {"t.setTexParameters({minFilter: 1})",
         "js_engine_editor_support_Texture2D_setTexParameters : Error processing arguments"},
        {"t.setTexParameters(1)", "js_engine_editor_support_Texture2D_setTexParameters : Error processing arguments"},
        {"t.setTexParameters()", "wrong number of arguments: 0, was expecting 1"},
    };
    // The callback is there to show a call that got through: calls would then not be empty at the
    // end.
    run("var calls = [], t = new middleware.Texture2D(); t.setTexParamCallback(function () { calls.push(1); });");
    for (const auto& c : cases) {
        std::string err;
        {
            Capture cap;
            run(c.call);
            err = cap.err();
        }
        EXPECT_NE(err.find(c.report), std::string::npos) << c.call << "\n" << err;
        // The searched text stops at the colon before the line number, so moving the binding in
        // its file does not break the test.
        EXPECT_NE(err.find(std::string("[ERROR] Failed to invoke js_engine_editor_support_Texture2D_setTexParameters, "
                                       "location: ") +
                           kSource + ":"),
                  std::string::npos)
            << err;
    }
    EXPECT_EQ(run("calls.length"), "0");
}

// The function survives collections either way the game keeps it: through
// "jsb.registerNativeRef" when it has one, else tied to the texture object.
TEST_F(MiddlewareBindingTest, NativeSetTexParametersCallsTheScriptWithTheTextureAsThis) {
    // Each mode has a set-up script and an expression showing where the function is held. Both run
    // in the same engine, so the second has to set jsb back to undefined.
    const struct {
        const char* setup;
        const char* kept;
    } modes[] = {
        {"var jsb = { refs: [], registerNativeRef(o, f) { jsb.refs.push(f); },"
         "  unregisterNativeRef(o, f) { jsb.refs.splice(jsb.refs.indexOf(f), 1); } };",
         "jsb.refs.length + ' ' + (t.__texParamCallback === undefined)"},
        {"var jsb = undefined;", "(t.__texParamCallback === first) + ' ' + Object.keys(t).length"},
    };
    // Each pair is the value while the callback is set and after it is cleared. With
    // registerNativeRef, one entry in refs and no property on t ("1 true") become "0 true".
    // Without it, the function is a property of t that Object.keys does not list ("true 0"), and
    // then it is gone ("false 0").
    const std::vector<std::pair<std::string, std::string>> expectedKept = {{"1 true", "0 true"}, {"true 0", "false 0"}};
    for (size_t m = 0; m < 2; ++m) {
        run(modes[m].setup);
        run("var calls = [], t = new middleware.Texture2D(); t.setRealTextureIndex(-4);"
            "var first = function (i, min, mag, s, w) { calls.push([this === t, i, min, mag, s, w].join()); };"
            "t.setTexParamCallback(first);");
        EXPECT_EQ(run(modes[m].kept), expectedKept[m].first) << modes[m].setup;
        MTexture* texture = native<MTexture>("t");
        ASSERT_NE(texture, nullptr);
        // The last value shows that parameters reach the script unsigned: 0xFFFFFFFF arrives as
        // 4294967295, not -1. The texture index -4 set above comes first and keeps its sign.
        texture->setTexParameters({9729, 9728, 10497, 0xFFFFFFFFu});
        collectGarbage();
        texture->setTexParameters({9987, 9729, 33071, 33648});
        EXPECT_EQ(run("calls.join(';')"), "true,-4,9729,9728,10497,4294967295;true,-4,9987,9729,33071,33648")
            << modes[m].setup;

        // A non-function clears the callback and lets the function go.
        run("t.setTexParamCallback(null)");
        EXPECT_EQ(run(modes[m].kept), expectedKept[m].second) << modes[m].setup;
        // With the callback cleared this call reaches no script, so the count stays at the two
        // calls made before.
        texture->setTexParameters({1, 2, 3, 4});
        EXPECT_EQ(run("calls.length"), "2");
        EXPECT_FALSE(texture->getTexParamCallback());
    }
}

TEST_F(MiddlewareBindingTest, AReplacedFunctionIsDetached) {
    run("var jsb = { refs: [], registerNativeRef(o, f) { jsb.refs.push(f.tag); },"
        "  unregisterNativeRef(o, f) { jsb.refs.push('-' + f.tag); } };"
        "var calls = [], t = new middleware.Texture2D();"
        "var a = function () { calls.push('a'); }, b = function () { calls.push('b'); }; a.tag = 'a'; b.tag = 'b';"
        "t.setTexParamCallback(a); t.setTexParamCallback(b);");
    // The order matters: the old function is registered, then released, and only then is the new
    // one registered.
    EXPECT_EQ(run("jsb.refs.join()"), "a,-a,b");
    native<MTexture>("t")->setTexParameters({});
    EXPECT_EQ(run("calls.join()"), "b");
}

TEST_F(MiddlewareBindingTest, ACollectedTextureObjectLeavesItsNativeTextureWithoutCallback) {
    MTexture* texture = nullptr;
    {
        // The scope drops the handles made by the script run when the block ends. With the texture
        // held in a function's local variable, nothing in the script then keeps the object from
        // being collected.
        se::AutoHandleScope scope;
        texture = native<MTexture>("var calls = [];"
                                   "(function () { const t = new middleware.Texture2D();"
                                   "  t.setTexParamCallback(function () { calls.push(this); }); return t; })()");
        ASSERT_NE(texture, nullptr);
        // An atlas keeps the native texture.
        texture->retain();
    }
    collectGarbage();
    collectGarbage();
    // The collected script object has given its reference back; the one left is the test's own.
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    EXPECT_FALSE(texture->getTexParamCallback());
    // The callback has to be cleared with the object, since this call would otherwise enter a
    // function whose texture object no longer exists.
    texture->setTexParameters({1, 2, 3, 4});
    EXPECT_EQ(run("calls.length"), "0");
    // This gives up the last reference, so the pointer must not be used after it.
    texture->release();
}

TEST_F(MiddlewareBindingTest, GetInstanceWrapsTheSingletonAndDestroyInstanceLeavesItsObjectStale) {
    EXPECT_EQ(run("var m = middleware.MiddlewareManager.getInstance();"
                  "m === middleware.MiddlewareManager.getInstance()"),
              "true");
    EXPECT_EQ(native<MiddlewareManager>("m"), MiddlewareManager::getInstance());
    Producer producer;
    MiddlewareManager::getInstance()->addMiddleware(&producer);
    // The producer was added to the native singleton, so its count proves that m calls that same
    // manager.
    run("m.update(0.5)");
    EXPECT_EQ(producer.updates, 1);

    std::string err;
    {
        Capture cap;
        // The script object m outlives its native manager. Its update has to report instead of
        // using the deleted object, and 'done' shows that the script carries on.
        EXPECT_EQ(run("middleware.MiddlewareManager.destroyInstance(); m.update(0.5); 'done'"), "done");
        err = cap.err();
    }
    EXPECT_NE(err.find("js_engine_editor_support_MiddlewareManager_update : Invalid Native Object"), std::string::npos)
        << err;
    // The check uses peekInstance because getInstance would make a new manager.
    EXPECT_EQ(MiddlewareManager::peekInstance(), nullptr);
    EXPECT_EQ(run("var fresh = middleware.MiddlewareManager.getInstance(); fresh.update(0); fresh === m"), "false");
    EXPECT_EQ(native<MiddlewareManager>("fresh"), MiddlewareManager::peekInstance());
    // The new manager starts without the producer that was added to the destroyed one.
    EXPECT_TRUE(MiddlewareManager::getInstance()->getUpdateList().empty());
}

TEST_F(MiddlewareBindingTest, AScriptMadeManagerIsSeparateAndDeletedWhenCollected) {
    Producer producer;
    MiddlewareManager::getInstance()->addMiddleware(&producer);
    EXPECT_EQ(run("var own = new middleware.MiddlewareManager(); own.update(1); own.render(1);"
                  "own === middleware.MiddlewareManager.getInstance()"),
              "false");
    // The script's own manager was updated, but the producer belongs to the singleton and sees
    // nothing.
    EXPECT_EQ(producer.updates, 0);
    EXPECT_NE(native<MiddlewareManager>("own"), MiddlewareManager::getInstance());
    // Only the manager made with new is counted. The singleton already has a script object at this
    // point, from the comparison above, and is not in the map.
    EXPECT_EQ(se::CtorCreatedNativePtrMap::size(), 1u);
    run("own = null");
    collectGarbage();
    EXPECT_EQ(se::CtorCreatedNativePtrMap::size(), 0u);
    // The singleton's object is never deleted by its finalizer.
    run("middleware.MiddlewareManager.getInstance().update(1)");
    collectGarbage();
    EXPECT_EQ(producer.updates, 1);
    // The native manager still works after its script object could be collected, and it still has
    // its producer: the count goes from 1 to 2.
    MiddlewareManager::getInstance()->update(1);
    EXPECT_EQ(producer.updates, 2);
}

TEST_F(MiddlewareBindingTest, ModuleIdsAreConsecutiveNumbers) {
    // The sum is taken modulo 256 because the ids wrap: 255 is followed by 0. This way the test
    // does not depend on how many ids were handed out before.
    EXPECT_EQ(run("const a = middleware.MiddlewareManager.generateModuleID(),"
                  "      b = middleware.MiddlewareManager.generateModuleID();"
                  "[typeof a, (a + 1) % 256 === b].join()"),
              "number,true");
}

} // namespace
