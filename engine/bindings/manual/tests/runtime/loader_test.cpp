// Script files: the ".jsc" sibling first, decryption, gzip inside, errors.
#include "engine/bindings/manual/tests/support/RuntimeFixture.h"

#include "engine/host/FileUtils.h"

#include <gmock/gmock.h>

#include <algorithm>

using testing::HasSubstr;
using testing::Not;

namespace runtime_test {
namespace {

// Checks how a script path becomes script text, by calling the engine's file callbacks directly
// and through `require`. A lookup tries the ".jsc" sibling first, decrypts it with the current key
// and inflates the result if it is gzip data; the plain file is used only when there is no
// sibling. The tests lay files into the bundle folder, then compare the text, the resolved path
// and the reported errors. The key is state shared by these reads, so a change affects the next
// one.
const char kReportPrefix[] = "[ERROR] (engine/bindings/manual/jsb_global, ";

class LoaderTest : public RuntimeTest {
protected:
    const se::ScriptEngine::FileOperationDelegate& delegate() { return engine->getFileOperationDelegate(); }

    // What the data reader hands to its consumer; "<not called>" when nothing.
    std::string readData(const std::string& path) {
        // The two markers keep the failures apart: a missing file calls the consumer with null,
        // while a file that cannot be decoded does not call it at all.
        std::string got = "<not called>";
        delegate().onReadDataFromFile(path, [&got](const uint8_t* bytes, size_t n) {
            // Built from pointer and length, so zero bytes inside the data are kept.
            got = bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), n) : "<null>";
        });
        return got;
    }
};

TEST_F(LoaderTest, EncryptedSiblingIsUsedByAllFourCallbacks) {
    put("a.js", "'plain'");
    putEncrypted("a.jsc", "'encrypted'");

    EXPECT_EQ(run("require('a.js')"), "encrypted");
    EXPECT_EQ(delegate().onGetStringFromFile("a.js"), "'encrypted'");
    EXPECT_EQ(readData("a.js"), "'encrypted'");
    EXPECT_EQ(delegate().onResolveFullPath("a.js"), bundle + "a.jsc");
    // Existence asks about the plain path only.
    EXPECT_TRUE(delegate().onCheckFileExists("a.js"));
    EXPECT_FALSE(delegate().onCheckFileExists("b.js"));
}

TEST_F(LoaderTest, PlainFileWhenNoEncryptedSibling) {
    put("only.js", "var loaded = 'plain'; loaded");
    EXPECT_EQ(run("require('only.js')"), "plain");
    EXPECT_EQ(delegate().onResolveFullPath("only.js"), bundle + "only.js");
    EXPECT_EQ(readData("only.js"), "var loaded = 'plain'; loaded");
}

TEST_F(LoaderTest, GzipInsideEncryptedFileIsInflated) {
    // The completion value is the string's length plus one, 5000 + 1 = 5001, so a result cut short
    // by inflation would show.
    const std::string text = "var big = '" + std::string(5000, 'z') + "'; big.length + 1";
    putEncrypted("g.jsc", text, /*gzip=*/true);
    EXPECT_EQ(run("require('g.js')"), "5001");
    EXPECT_EQ(readData("g.js"), text);
}

TEST_F(LoaderTest, EmbeddedZeroBytesSurviveDecryption) {
    // The explicit length is needed: three bytes for 'a' with its quotes, one zero byte and four
    // for "tail" make 8. Without it the string would stop after the third byte.
    const std::string text("'a'\0tail", 8);
    putEncrypted("z.jsc", text);
    EXPECT_EQ(delegate().onGetStringFromFile("z.js"), text);
}

TEST_F(LoaderTest, WrongKeyFailsWithoutFallingBackToThePlainFile) {
    put("w.js", "'plain'");
    putEncrypted("w.jsc", "'encrypted'", false, "another key 16ch");

    Output output;
    // The plain file would have given "string", so "undefined" shows that a sibling which fails to
    // decrypt is not replaced by it.
    EXPECT_EQ(run("typeof require('w.js')"), "undefined");
    const std::string err = output.err();
    EXPECT_THAT(err, HasSubstr(std::string(kReportPrefix)));
    EXPECT_THAT(err, HasSubstr("): Can't decrypt code for " + std::string("w.jsc") + "\n"));
    EXPECT_THAT(err, HasSubstr("ScriptEngine::runScript script w.js, buffer is empty!\n"));
    EXPECT_THAT(err, HasSubstr("[ERROR] Failed to invoke require, location: "));
    Output quiet;
    EXPECT_EQ(readData("w.js"), "<not called>");
}

TEST_F(LoaderTest, BrokenGzipInsideEncryptedFileFails) {
    // Starts like a gzip stream but does not inflate.
    const std::string broken = std::string("\x1f\x8b\x08\x00", 4) + std::string(20, '\x55');
    // Encrypts the bytes as they are, with gzip switched off; otherwise they would be wrapped in a
    // valid stream and inflate without error.
    writeFile(bundle + "bad.jsc", encryptScript(broken, kScriptKey, false));

    Output output;
    EXPECT_EQ(delegate().onGetStringFromFile("bad.js"), "");
    EXPECT_EQ(readData("bad.js"), "<not called>");
    const std::string err = output.err();
    // One line for each of the two reads above, so neither failure is silent or reported twice.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_THAT(err, HasSubstr("): Can't decrypt code for bad.jsc\n"));
}

TEST_F(LoaderTest, MissingFileIsReported) {
    Output output;
    EXPECT_EQ(delegate().onGetStringFromFile("nope.js"), "");
    EXPECT_EQ(readData("nope.js"), "<null>");
    // Both reads fail, but only the string reader reports; the data reader signals the missing
    // file through its null pointer.
    EXPECT_EQ(output.err(), "ScriptEngine::onGetStringFromFile nope.js not found, possible missing file.\n");
}

TEST_F(LoaderTest, EncryptedSiblingNames) {
    struct Case {
        const char* path;
        const char* sibling;
    };
    // Text after the last dot is replaced by "jsc", even if that dot belongs to a folder:
    // "res/a.b/main" gives "res/a.jsc". With no dot, or only a leading one as in ".x", the suffix
    // is appended.
    const Case cases[] = {
        {"res/a.b/main", "res/a.jsc"}, // the last "." of the whole path
        {"main", "main.jsc"},
        {".x", ".x.jsc"},
        {"dir/s.js", "dir/s.jsc"},
    };
    for (const Case& c : cases) {
        // Each file's text is its own lookup path, so reading the wrong sibling would show in the
        // result.
        putEncrypted(c.sibling, std::string("'") + c.path + "'");
        EXPECT_EQ(delegate().onGetStringFromFile(c.path), std::string("'") + c.path + "'") << c.path;
        EXPECT_EQ(delegate().onResolveFullPath(c.path), bundle + c.sibling) << c.path;
    }
}

TEST_F(LoaderTest, RequireRunsInGlobalScopeAndReportsFailures) {
    put("g1.js", "var declaredByG1 = 41; declaredByG1 + 1");
    EXPECT_EQ(run("require('g1.js')"), "42");
    // The `var` is visible to a later script, so the file ran in global scope and not inside a
    // function.
    EXPECT_EQ(run("declaredByG1"), "41");

    Output output;
    EXPECT_EQ(run("String(require('missing.js'))"), "undefined");
    EXPECT_EQ(run("String(require())"), "undefined");
    const std::string err = output.err();
    EXPECT_THAT(err, HasSubstr("ScriptEngine::onGetStringFromFile missing.js not found, possible missing file.\n"));
    EXPECT_THAT(err, HasSubstr("ScriptEngine::runScript script missing.js, buffer is empty!\n"));
    EXPECT_THAT(err, HasSubstr("[ERROR] Failed to invoke require, location: engine/bindings/manual/jsb_global:"));
}

TEST_F(LoaderTest, RunScriptHelperGivesTheCompletionValue) {
    put("r.js", "6 * 7");
    // The helper is called from C++ and not through `run`, so the test opens its own handle scope
    // for the value it receives.
    se::AutoHandleScope scope;
    se::Value result;
    EXPECT_TRUE(jsb_run_script("r.js", &result));
    EXPECT_EQ(result.toStringForce(), "42");
    Output quiet;
    // The result pointer may be left out.
    EXPECT_FALSE(jsb_run_script("absent.js"));
}

TEST_F(LoaderTest, KeyChangesTakeEffect) {
    putEncrypted("k.jsc", "'k'", false, "another key 16ch");
    jsb_set_xxtea_key("another key 16ch");
    EXPECT_EQ(delegate().onGetStringFromFile("k.js"), "'k'");
    // With the first key back, the same file must fail again, which shows that the text decrypted
    // a moment ago is not reused.
    jsb_set_xxtea_key(kScriptKey);
    Output quiet;
    EXPECT_EQ(delegate().onGetStringFromFile("k.js"), "");
}

} // namespace
} // namespace runtime_test
