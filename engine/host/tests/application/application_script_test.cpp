// Global functions that hand over to the application object: restart,
// close, frame rate, URL, clipboard, platform, OS and language.
#include "engine/bindings/manual/tests/support/RuntimeFixture.h"

#include "engine/host/Application.h"
#include "engine/host/EngineEAGLView.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/system/Platform.h"

#include <gmock/gmock.h>

#include <cstdlib>

using testing::HasSubstr;

namespace runtime_test {
namespace {

// Starts the scripts the way the game's delegate does, counting the starts.
class TestApplication : public engine::Application {
public:
    TestApplication() : Application("Game", 64, 64) {}
    bool applicationDidFinishLaunching() override {
        jsb_set_xxtea_key(kScriptKey);
        jsb_init_file_operation_delegate();
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->addRegisterCallback(jsb_register_global_variables);
        engine->start();
        ++starts;
        return true;
    }
    // Exposes the inherited _fps, so a test can read what the script call stored.
    int fps() const { return _fps; }
    int starts = 0;
};

class ApplicationTest : public RuntimeTest {
protected:
    void SetUp() override {
        // Removed before the application is made, so that no X11 or Wayland display is picked up
        // from the environment.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        RuntimeTest::SetUp();
        // The main loop is shared by the whole process. CloseIsRecordedAndTheScriptCallReturns
        // leaves it stopping, which would end a later test's run early if it were not reset.
        engine::platform::RunLoop::main().reset();
        Output quiet;
        app = new TestApplication();
    }
    void TearDown() override {
        {
            Output quiet;
            delete app; // destroys the script engine with it
        }
        // The engine pointer inherited from the fixture went stale with the delete above, so it is
        // fetched again before RuntimeTest::TearDown() runs.
        engine = se::ScriptEngine::getInstance();
        engine::platform::RunLoop::main().reset();
        unsetenv("LANGUAGE");
        RuntimeTest::TearDown();
    }

    TestApplication* app = nullptr;
};

TEST_F(ApplicationTest, RestartTwiceReturnsFirstThenStartsAfresh) {
    // The module counts its own evaluations on the global object. A second evaluation in the same
    // script world would give 2; after a restart the counter is gone too, so 1 comes back.
    put("counted.js", "globalThis.evaluations = (globalThis.evaluations || 0) + 1; exports.n = evaluations;");
    EXPECT_EQ(run("requireModule('counted').n"), "1");
    EXPECT_EQ(run("globalThis.beforeRestart = true; __restartVM(); __restartVM(); 'returned'"), "returned");
    EXPECT_TRUE(engine->isValid()); // the restart happens on a later turn of the loop

    // The window lays the view out before the first frame.
    if (app->getView() != nullptr) app->getView()->layoutSubviews();
    engine::platform::RunLoop& loop = engine::platform::RunLoop::main();
    loop.setFast(true);
    // No close is requested in this test, so the frame limit is what ends run().
    loop.setFrameLimit(2);
    int status = -1;
    {
        Output quiet;
        status = loop.run();
    }
    if (app->getView() == nullptr || app->starts == 0) GTEST_SKIP() << "no GL view on this machine";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(app->starts, 1); // both requests came before the restart ran: one restart
    // The three typeof results are joined without a separator: the global set before the restart
    // is gone, while jsb.openURL and __gl have been registered again.
    EXPECT_EQ(run("typeof beforeRestart + typeof jsb.openURL + typeof __gl"), "undefinedfunctionobject");
    EXPECT_EQ(run("requireModule('counted').n"), "1"); // evaluated again in the new script world
}

TEST_F(ApplicationTest, CloseIsRecordedAndTheScriptCallReturns) {
    EXPECT_FALSE(engine::Application::isEndRequested());
    // The string after close() proves that the script runs on. The request is only noted, on the
    // application and on the loop, with exit status 0.
    EXPECT_EQ(run("close(); 'still running'"), "still running");
    EXPECT_TRUE(engine::Application::isEndRequested());
    EXPECT_TRUE(engine::platform::RunLoop::main().isStopping());
    EXPECT_EQ(engine::platform::RunLoop::main().exitStatus(), 0);
}

TEST_F(ApplicationTest, FrameRateTakesNumbersAndBooleans) {
    // true counts as 1, 30.9 is cut to 30 rather than rounded to 31, and the string '45' is
    // refused, which leaves the 30 in place.
    EXPECT_EQ(run("String(jsb.setPreferredFramesPerSecond(true))"), "undefined");
    EXPECT_EQ(app->fps(), 1);
    run("jsb.setPreferredFramesPerSecond(30.9)");
    EXPECT_EQ(app->fps(), 30);
    Output quiet;
    run("jsb.setPreferredFramesPerSecond('45')");
    EXPECT_EQ(app->fps(), 30);
}

TEST_F(ApplicationTest, ClipboardAndUrlTakeForcedStrings) {
    run("jsb.copyTextToClipboard(12.5)");
    EXPECT_EQ(engine::platform::Platform::clipboardText(), "12.5");
    run("jsb.copyTextToClipboard('text')");
    EXPECT_EQ(engine::platform::Platform::clipboardText(), "text");

    Output output;
    // The space and the semicolon have to come through unchanged, so the URL is neither escaped
    // nor cut at them.
    EXPECT_EQ(run("String(jsb.openURL('https://example.com/a b;touch x'))"), "undefined");
    EXPECT_THAT(output.out(), HasSubstr("https://example.com/a b;touch x"));
}

TEST_F(ApplicationTest, PlatformIdentity) {
    EXPECT_EQ(run("__getPlatform()"), "4");
    EXPECT_EQ(run("__getOS()"), "iOS");
    EXPECT_EQ(run("__getOSVersion()"), engine::platform::Platform::systemVersion());
}

TEST_F(ApplicationTest, LanguageCodes) {
    struct Case {
        const char* language;
        const char* code;
        const char* languageCode;
    };
    // The full code only swaps the underscore for a hyphen, while the short code has its own
    // table: nl gives du, nb gives no, and the unknown xx falls back to en although its full code
    // stays xx.
    const Case cases[] = {
        {"nl_NL", "du", "nl-NL"}, {"nb", "no", "nb"}, {"zh_CN", "zh", "zh-CN"},
        {"en_GB", "en", "en-GB"}, {"xx", "en", "xx"}, {"bg", "bg", "bg"},
    };
    for (const Case& c : cases) {
        // The variable changes between calls on one application, so the language has to be read at
        // each call and not kept from the start.
        setenv("LANGUAGE", c.language, 1);
        EXPECT_EQ(run("__getCurrentLanguage()"), c.code) << c.language;
        EXPECT_EQ(run("__getCurrentLanguageCode()"), c.languageCode) << c.language;
    }
}

} // namespace
} // namespace runtime_test
