// jsb.loadImage and jsb.saveImageData, driven from script.
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/core/PendingCallbacks.h"
#include "engine/bindings/manual/jsb_global.h"
#include "engine/bindings/manual/jsb_global_image.h"
#include "engine/bindings/manual/jsb_global_loader.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "engine/host/FileUtils.h"
#include "engine/host/FileUtilsLinux.h"
#include "engine/platform/loop/RunLoop.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::readFile;

// Encodes with '=' padding, so the output length is always a multiple of four: "Man" gives "TWFu",
// "Ma" gives "TWE=" and "M" gives "TQ==". Empty input gives an empty string.
std::string base64(const std::string& in) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size() because size() - 2 would wrap round for inputs shorter than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        // The uint8_t casts matter for binary input: where char is signed, a byte such as 0x89
        // would widen to a negative number and overwrite the bits of its neighbours.
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += table[(v >> k) & 63];
    }
    // One or two bytes are left over. The missing ones count as zero bits: "M" is 0x4D0000, whose
    // top two groups are 19 and 16, 'T' and 'Q', and the other two places become '='.
    if (i < in.size()) {
        uint32_t v = uint8_t(in[i]) << 16;
        if (i + 1 < in.size()) v |= uint8_t(in[i + 1]) << 8;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < in.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A small PNG of the given colour type (grey, grey with alpha, RGB or RGBA).
void writePng(const std::string& path, int width, int height, int colorType, const std::vector<uint8_t>& pixels) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // A fatal assertion returns from this helper only; the calling test goes on, and fails later
    // on the missing file.
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The row length comes from the data, so the channel count need not be known: {7, 200, 90, 0}
    // at height 1 is one row of 4 bytes, two grey-alpha pixels. The height must not be 0, and the
    // pixels must fill whole rows for the colour type.
    const size_t rowBytes = pixels.size() / size_t(height);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + size_t(y) * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Defines the two functions on `jsb` unless the global registration did.
bool defineImageFunctions(se::Object* global) {
    // Runs as a start-up callback, listed after jsb_register_global_variables because it needs the
    // `jsb` object to exist. Without that object it returns false.
    se::Value jsb;
    if (!global->getProperty("jsb", &jsb) || !jsb.isObject()) return false;
    se::Value existing;
    // A script function counts as an object here, so one that is already defined is left alone and
    // the tests then run against that registration.
    if (!jsb.toObject()->getProperty("loadImage", &existing) || !existing.isObject()) {
        jsb.toObject()->defineFunction("loadImage", _SE(js_loadImage));
    }
    if (!jsb.toObject()->getProperty("saveImageData", &existing) || !existing.isObject()) {
        jsb.toObject()->defineFunction("saveImageData", _SE(js_saveImageData));
    }
    return true;
}

// The outcome of one script: its result as text, and what was printed on standard error while it
// ran.
struct Captured {
    std::string value;
    std::string err;
};

// Gives each test its own directory, app bundle and engine start, while the GL context and the
// main thread override last for the whole suite. A test may call TearDown() and SetUp() itself to
// imitate a restart; the framework's closing TearDown() then applies to the second start.
class ScriptImageTest : public testsupport::ScriptEngineTest {
protected:
    static void SetUpTestSuite() {
        testsupport::OutputCapture quiet;
        // The GL configuration decides which compressed formats come through.
        testsupport::ensureGLContext();
        mainThread = new engine::MainThread::Override();
        jsb_init_file_operation_delegate();
    }
    static void TearDownTestSuite() {
        testsupport::OutputCapture quiet;
        delete mainThread;
        mainThread = nullptr;
    }

    // Creates the bundle and sets its path before the file utilities are fetched and the engine
    // starts. Tests write to bundle + "img/..." and load plain "img/..." paths, which depends on
    // this setting.
    void SetUp() override {
        root = testsupport::makeTempDir("script_images_");
        ASSERT_FALSE(root.empty());
        bundle = root + "Game.app/";
        mkdir(bundle.c_str(), 0755);
        mkdir((bundle + "img").c_str(), 0755);
        engine::FileUtilsLinux::setMainBundlePath(bundle);
        engine::FileUtils::setDelegate(nullptr);
        engine::FileUtils::getInstance();

        ASSERT_TRUE(startEngine({jsb_register_global_variables, defineImageFunctions}));
        // keep() stores its arguments as an array, so got.length tells a call without arguments
        // (0) from a call with one (1). Both variables are script globals and start afresh with
        // each engine.
        ASSERT_EQ(eval("var got = null; var calls = 0;"
                       "function keep() { calls++; got = Array.prototype.slice.call(arguments); } 'ok'")
                      .value,
                  "ok");
    }

    // The engine stops before its directory is removed. SetUp() then makes a new root, so files
    // written before a restart are not there after it.
    void TearDown() override {
        stopEngine();
        engine::FileUtils::setDelegate(nullptr);
        ASSERT_TRUE(testsupport::removeTree(root));
    }

    // Hides the base class's eval, which returns the raw script value and is reached as
    // ScriptEngineTest::eval where a test needs that. The captured text is read while the capture
    // is still in place.
    Captured eval(const std::string& script) {
        Captured c;
        testsupport::OutputCapture capture;
        c.value = run(script, "test.js");
        c.err = capture.err();
        return c;
    }

    // Pumps the main thread until the callback ran; what it printed on
    // standard error meanwhile.
    std::string waitForCallback(double seconds = 30.0) {
        // Polls the script's own counter. Two things follow: running out of time is not a failure
        // here, so callers check `calls` themselves, and a counter left above 0 ends the wait at
        // once, so it is reset before a second load.
        testsupport::OutputCapture capture;
        testsupport::runMainThreadUntil([&] { return run("calls", "test.js") != "0"; }, seconds);
        return capture.err();
    }

    // Flattens the first callback argument into one comparable string: keys, size, five properties
    // from bpp to numberOfMipmaps, three GL values, then whether data is a Uint8Array and its
    // bytes. It needs a delivered argument, as got[0] is read unchecked.
    std::string describeResult() {
        return eval("(function(){ var r = got[0]; var out = Object.keys(r).join() + '|' + r.width + 'x' + r.height +"
                    " '|' + r.bpp + ',' + r.hasAlpha + ',' + r.premultiplyAlpha + ',' + r.compressed + ',' +"
                    " r.numberOfMipmaps + '|' + r.glFormat + ',' + r.glInternalFormat + ',' + r.glType + '|' +"
                    " (r.data instanceof Uint8Array) + ':' + Array.prototype.join.call(r.data); return out; })()")
            .value;
    }

    static engine::MainThread::Override* mainThread;
    std::string root;
    std::string bundle;
};

engine::MainThread::Override* ScriptImageTest::mainThread = nullptr;

// Object.keys lists such names in the order they were added, so comparing against this pins the
// order of the properties as well as their names.
const char kKeys[] =
    "data,width,height,premultiplyAlpha,bpp,hasAlpha,compressed,numberOfMipmaps,glFormat,glInternalFormat,glType";

TEST_F(ScriptImageTest, LoadsAFileAndDeliversTheResultObject) {
    writePng(bundle + "img/a.png", 2, 1, PNG_COLOR_TYPE_RGBA, {10, 20, 30, 255, 40, 50, 60, 128});
    // Both spellings must reach the same file in the bundle.
    for (const char* path : {"img/a.png", "file://img/a.png"}) {
        SCOPED_TRACE(path);
        eval("calls = 0; got = null;");
        Captured c = eval(std::string("jsb.loadImage('") + path + "', keep)");
        EXPECT_EQ(c.value, "undefined");
        EXPECT_EQ(c.err, "");
        EXPECT_EQ(eval("calls").value, "0"); // delivered later, on the main thread
        EXPECT_EQ(waitForCallback(), "");
        EXPECT_EQ(eval("calls + ':' + got.length").value, "1:1");
        // The second pixel shows that colours are not multiplied by alpha: 40,50,60 at alpha 128
        // would otherwise arrive as about 20,25,30.
        EXPECT_EQ(describeResult(),
                  std::string(kKeys) + "|2x1|32,true,false,false,0|6408,6408,5121|true:" + "10,20,30,255,40,50,60,128");
    }
}

TEST_F(ScriptImageTest, GreyImagesArriveAsRgba) {
    writePng(bundle + "img/la.png", 2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, {7, 200, 90, 0});
    writePng(bundle + "img/l.png", 2, 1, PNG_COLOR_TYPE_GRAY, {7, 90});
    writePng(bundle + "img/rgb.png", 1, 1, PNG_COLOR_TYPE_RGB, {1, 2, 3});
    struct Case {
        const char* path;
        const char* pixels;
    };
    // Grey is copied into all three colour channels and a missing alpha becomes 255, so {7, 200}
    // turns into 7,7,7,200 and {7} into 7,7,7,255.
    const Case cases[] = {
        {"img/la.png", "7,7,7,200,90,90,90,0"},
        {"img/l.png", "7,7,7,255,90,90,90,255"},
        {"img/rgb.png", "1,2,3,255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        eval("calls = 0; got = null;");
        eval(std::string("jsb.loadImage('") + c.path + "', keep)");
        waitForCallback();
        const std::string r = describeResult();
        EXPECT_NE(r.find("|32,true,false,false,0|6408,6408,5121|true:"), std::string::npos) << r;
        // The keys, size and numbers contain no colon, so the first one stands right before the
        // bytes. If there were none, npos + 1 wraps to 0 and the whole string is compared, which
        // fails.
        EXPECT_EQ(r.substr(r.find(':') + 1), c.pixels);
    }
}

TEST_F(ScriptImageTest, LoadsBase64DataAddresses) {
    // Written outside the bundle, since the file only supplies the bytes to encode and isn't
    // loaded by path.
    writePng(root + "b.png", 1, 1, PNG_COLOR_TYPE_RGBA, {1, 2, 3, 4});
    const std::string url = "data:image/png;base64," + base64(readFile(root + "b.png"));
    Captured c = eval("jsb.loadImage('" + url + "', keep)");
    EXPECT_EQ(c.err, "");
    EXPECT_EQ(waitForCallback(), "");
    EXPECT_EQ(describeResult(), std::string(kKeys) + "|1x1|32,true,false,false,0|6408,6408,5121|true:1,2,3,4");
}

TEST_F(ScriptImageTest, RefusedRequestsReportAndNeverCallBack) {
    struct Case {
        const char* path;
        const char* message;
    };
    // Without ";base64," the address is handled as a file name, hence the "doesn't exist" text.
    // The last two have the marker but an empty payload and characters outside the alphabet.
    const Case cases[] = {
        {"img/missing.png", "File (img/missing.png) doesn't exist!"},
        {"data:image/png,abcd", "File (data:image/png,abcd) doesn't exist!"},
        {"data:image/png;base64,", "Decode base64 image data failed!"},
        {"data:image/png;base64,!!!!", "Decode base64 image data failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Captured r = eval(std::string("jsb.loadImage('") + c.path + "', keep)");
        // The message is matched in pieces around the source position, so the test doesn't depend
        // on where in the source the error is raised.
        EXPECT_NE(r.err.find(std::string("[ERROR] (engine/bindings/manual/jsb_global, ")), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string("): ") + c.message + "\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[ERROR] Failed to invoke js_loadImage, location: engine/bindings/manual/jsb_global:"),
                  std::string::npos)
            << r.err;
    }
    // Nothing was queued; a short look is enough.
    waitForCallback(0.1);
    // `calls` isn't reset inside the loop, so this single check covers all four requests.
    EXPECT_EQ(eval("calls").value, "0");
}

TEST_F(ScriptImageTest, EmptyPathCallsBackAtOnceWithoutArguments) {
    // The counter is read in the same script as the load, with no pumping between, so 1 proves the
    // callback ran inside the call.
    EXPECT_EQ(eval("jsb.loadImage('', keep); calls + ':' + got.length").value, "1:0");
}

TEST_F(ScriptImageTest, WrongArgumentCount) {
    // img/a.png isn't created in this test, yet the error reported is about the argument count,
    // not the file.
    Captured r = eval("jsb.loadImage('img/a.png')");
    EXPECT_NE(r.err.find("): wrong number of arguments: 1, was expecting 2\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Failed to invoke js_loadImage"), std::string::npos) << r.err;
}

TEST_F(ScriptImageTest, UndecodableFileCallsBackWithoutArguments) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the load starts.
    std::ofstream(bundle + "img/bad.png") << "not an image at all";
    eval("jsb.loadImage('img/bad.png', keep)");
    // Unlike a refused request, which reports during the call, this failure is printed while the
    // main thread is pumped, so it is found in the wait's output.
    const std::string err = waitForCallback();
    EXPECT_NE(err.find("): initWithImageFile: img/bad.png failed!\n"), std::string::npos) << err;
    EXPECT_EQ(eval("calls + ':' + got.length").value, "1:0");
}

TEST_F(ScriptImageTest, FifoFailsLikeAnUndecodableFile) {
    // Without a writer a blocking open would hold the loading thread for ever.
    ASSERT_EQ(mkfifo((bundle + "img/pipe.png").c_str(), 0644), 0);
    // The FIFO exists, so the request is accepted and fails only at loading. Were the open to
    // block, the wait would run out after 30 seconds with `calls` still 0.
    eval("jsb.loadImage('img/pipe.png', keep)");
    const std::string err = waitForCallback();
    EXPECT_NE(err.find("): initWithImageFile: img/pipe.png failed!\n"), std::string::npos) << err;
    EXPECT_EQ(eval("calls + ':' + got.length").value, "1:0");
}

TEST_F(ScriptImageTest, RemoteAddresses) {
    testsupport::HttpTestServer& server = testsupport::HttpTestServer::shared();
    ASSERT_TRUE(server.ready()) << server.failure();
    writePng(server.servedFile("remote.png"), 1, 1, PNG_COLOR_TYPE_RGBA, {1, 2, 3, 4});
    const std::string png = server.url("/file/remote.png");
    eval("jsb.loadImage('" + png + "', keep)");
    waitForCallback();
    EXPECT_EQ(describeResult(), std::string(kKeys) + "|1x1|32,true,false,false,0|6408,6408,5121|true:1,2,3,4");

    // A 404 body arrives as data that does not decode: no argument.
    const std::string missing = server.url("/file/missing.png");
    // The counter has to go back to 0, or the wait would end at once on the previous load's call.
    // `got` can stay, as keep() replaces it.
    eval("calls = 0; jsb.loadImage('" + missing + "', keep)");
    std::string err = waitForCallback();
    EXPECT_NE(err.find("): initWithImageFile: " + missing + " failed!\n"), std::string::npos) << err;
    EXPECT_EQ(eval("calls + ':' + got.length").value, "1:0");

    // A refused connection is a download error: its text reaches the script.
    eval("calls = 0; jsb.loadImage('http://127.0.0.1:1/a.png', keep)");
    err = waitForCallback();
    EXPECT_NE(err.find("): Getting image from (http://127.0.0.1:1/a.png) failed!\n"), std::string::npos) << err;
    // This is the one failure here that passes an argument: an object whose only key is errorMsg.
    // Undecodable data, as with the 404 above, passes none, so scripts can tell the two apart.
    EXPECT_EQ(
        eval("calls + ':' + got.length + ':' + Object.keys(got[0]).join() + ':' + (got[0].errorMsg.length > 0)").value,
        "1:1:errorMsg:true");
}

TEST_F(ScriptImageTest, DownloadsThatEndAfterARestartCallNothing) {
    testsupport::HttpTestServer& server = testsupport::HttpTestServer::shared();
    ASSERT_TRUE(server.ready()) << server.failure();
    writePng(server.servedFile("late.png"), 1, 1, PNG_COLOR_TYPE_RGBA, {1, 2, 3, 4});
    // The hold name in the query pairs with the /release/ request below, which keeps the download
    // unfinished until the engine has been restarted.
    eval("jsb.loadImage('" + server.url("/file/late.png?hold=late-image") + "', keep)");
    TearDown();
    SetUp();
    testsupport::httpGet(server.url("/release/late-image"));
    // Nothing should arrive, so this wait is expected to use its full half second. The 0 that
    // follows is the new engine's own counter, which a late result would have raised.
    waitForCallback(0.5);
    EXPECT_EQ(eval("calls").value, "0");
    // The process-wide downloader still serves the new start.
    eval("jsb.loadImage('" + server.url("/file/late.png") + "', keep)");
    waitForCallback();
    EXPECT_EQ(eval("calls + ':' + got[0].width").value, "1:1");
}

TEST_F(ScriptImageTest, ResultsAfterARestartAreDropped) {
    writePng(bundle + "img/a.png", 1, 1, PNG_COLOR_TYPE_RGBA, {1, 2, 3, 4});
    // The main thread isn't pumped between the request and the restart, so the result cannot have
    // been delivered to the old engine.
    eval("jsb.loadImage('img/a.png', keep)");
    TearDown();
    SetUp();
    waitForCallback(0.3);
    EXPECT_EQ(eval("calls").value, "0");
}

TEST_F(ScriptImageTest, TheSharedPendingCallbacksGoWithTheirStart) {
    jsb::PendingCallbacks* pending = jsb::PendingCallbacks::current();
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending, jsb::PendingCallbacks::current()); // one table a start
    // The base class's eval is used because keep() takes the function value itself, not its text.
    // After TearDown() only the id is used again; `pending` belongs to the ended start.
    const uint64_t id = pending->keep(ScriptEngineTest::eval("(function () { return 'kept'; })"));
    TearDown();
    EXPECT_EQ(jsb::PendingCallbacks::current(), nullptr);
    SetUp();
    // The new start has none, and its ids never repeat the old ones.
    ASSERT_NE(jsb::PendingCallbacks::current(), nullptr);
    EXPECT_EQ(jsb::PendingCallbacks::current()->size(), 0u);
    EXPECT_TRUE(jsb::PendingCallbacks::current()->take(id).isUndefined());
    // Ids keep rising across starts. If they began again, a late result carrying an old id could
    // take the callback of an unrelated new request.
    EXPECT_GT(jsb::PendingCallbacks::current()->keep(se::Value(1)), id);
}

TEST_F(ScriptImageTest, SavedPngLoadsBackExactly) {
    const std::string out = root + "out.png";
    // Sixteen bytes for 2 x 2 pixels. The third pixel is blue with alpha 0 and has to keep its
    // 255, which it would lose if saving or loading multiplied colours by alpha.
    Captured saved =
        eval("jsb.saveImageData(new Uint8Array([255,0,0,255, 0,255,0,128, 0,0,255,0, 9,8,7,6]), 2, 2, '" + out + "')");
    EXPECT_EQ(saved.value, "true");
    EXPECT_EQ(saved.err, "");
    eval("jsb.loadImage('" + out + "', keep)");
    waitForCallback();
    EXPECT_EQ(describeResult(), std::string(kKeys) + "|2x2|32,true,false,false,0|6408,6408,5121|true:" +
                                    "255,0,0,255,0,255,0,128,0,0,255,0,9,8,7,6");
}

TEST_F(ScriptImageTest, SavedJpegLoadsBackClose) {
    const std::string out = root + "out.jpg";
    // JPEG is lossy and has no alpha channel, so the image is one flat opaque colour: 16 pixels of
    // 4 bytes, the 64 bytes expected after loading.
    EXPECT_EQ(eval("var px = []; for (var i = 0; i < 16; i++) px.push(200, 100, 50, 255);"
                   "jsb.saveImageData(new Uint8Array(px), 4, 4, '" +
                   out + "')")
                  .value,
              "true");
    eval("jsb.loadImage('" + out + "', keep)");
    waitForCallback();
    EXPECT_EQ(eval("got[0].width + 'x' + got[0].height + ',' + got[0].glFormat + ',' + got[0].data.length").value,
              "4x4,6408,64");
    // i % 4 picks the wanted value for each channel, and `worst` is the largest difference over
    // all bytes. Up to 6 steps are tolerated, alpha included, which must come back close to 255.
    EXPECT_EQ(eval("(function(){ var d = got[0].data, worst = 0, want = [200, 100, 50, 255];"
                   " for (var i = 0; i < d.length; i++) worst = Math.max(worst, Math.abs(d[i] - want[i % 4]));"
                   " return worst <= 6; })()")
                  .value,
              "true");
}

TEST_F(ScriptImageTest, SaveRefusesWhatCannotBeWritten) {
    struct Case {
        const char* script;
        const char* err;
    };
    const std::string out = root + "refused.png";
    // The first three have usable types but impossible sizes: a zero width, 15 bytes where 2 x 2 x
    // 4 = 16 are needed, and 65536 x 65536, which is 2^32 and wraps to 0 in 32 bits, so a size
    // check done that narrowly would accept it. The last two fail earlier, in converting the
    // arguments: a plain array is no typed array, and 'x' is no number.
    const Case cases[] = {
        {"new Uint8Array(16), 0, 2", "Failed to invoke js_saveImageData"},
        // Fewer bytes than width x height x 4.
        {"new Uint8Array(15), 2, 2", "Failed to invoke js_saveImageData"},
        {"new Uint8Array(16), 65536, 65536", "Failed to invoke js_saveImageData"},
        {"[1, 2, 3, 4], 1, 1", "js_saveImageData : Error processing arguments"},
        {"new Uint8Array(4), 'x', 1", "js_saveImageData : Error processing arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Captured r = eval(std::string("jsb.saveImageData(") + c.script + ", '" + out + "')");
        EXPECT_NE(r.value, "true");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // A refusal must not leave even an empty file behind. All cases share the same path, so a
        // file created by one would also fail those after it.
        EXPECT_NE(access(out.c_str(), F_OK), 0);
    }
    Captured wrong = eval("jsb.saveImageData(new Uint8Array(16), 2, 2)");
    EXPECT_NE(wrong.err.find("): wrong number of arguments: 3, was expecting 4\n"), std::string::npos) << wrong.err;
}

} // namespace
