/*
 * Gives each test a fresh temporary game folder and a script engine started on it. The folder
 * becomes the main bundle, and the script key and file reader are installed before the engine
 * starts. Tear-down stops the engine before the folder goes. Tests then place plain or encrypted
 * files under the bundle and evaluate script text under the name test.js.
 */
#include "engine/bindings/manual/tests/support/RuntimeFixture.h"

#include "engine/foundation/tests/support/XxteaEncryptor.h"
#include "engine/foundation/tests/support/ZlibHelpers.h"
#include "engine/host/FileUtils.h"
#include "engine/host/FileUtilsLinux.h"

#include <sys/stat.h>

namespace runtime_test {

const char kScriptKey[] = "0123456789abcdef";

std::string encryptScript(const std::string& text, const std::string& key, bool gzip) {
    // Compression replaces the plain bytes before encryption, so the cipher covers the gzip data.
    // The result is binary and may contain zero bytes, hence the strings built from iterator
    // pairs.
    std::vector<unsigned char> plain(text.begin(), text.end());
    if (gzip) plain = testing_zlib::gzipBytes(text);
    const std::vector<unsigned char> cipher =
        testing_xxtea::encrypt(plain.data(), plain.size(), key.data(), key.size());
    return std::string(cipher.begin(), cipher.end());
}

void RuntimeTest::SetUp() {
    root = testsupport::makeTempDir("script_runtime_");
    ASSERT_FALSE(root.empty());
    bundle = root + "Game.app/";
    mkdir(bundle.c_str(), 0755);
    engine::FileUtilsLinux::setMainBundlePath(bundle);
    engine::FileUtils::setDelegate(nullptr);
    engine::FileUtils::getInstance();

    jsb_set_xxtea_key(kScriptKey);
    jsb_init_file_operation_delegate();
    startEngine();
}

void RuntimeTest::TearDown() {
    stopEngine();
    engine::FileUtils::setDelegate(nullptr);
    ASSERT_TRUE(testsupport::removeTree(root));
}

void RuntimeTest::startEngine() {
    std::vector<se::ScriptEngine::RegisterCallback> callbacks = extraCallbacksBefore();
    callbacks.push_back(jsb_register_global_variables);
    // A failed assertion leaves only this function; gtest records it against the running test.
    ASSERT_TRUE(ScriptEngineTest::startEngine(callbacks));
}

void RuntimeTest::restartEngine() {
    stopEngine();
    startEngine();
}

void RuntimeTest::put(const std::string& relPath, const std::string& content) { writeFile(bundle + relPath, content); }

void RuntimeTest::putEncrypted(const std::string& relPath, const std::string& text, bool gzip, const std::string& key) {
    writeFile(bundle + relPath, encryptScript(text, key, gzip));
}

std::string RuntimeTest::run(const std::string& script) { return ScriptEngineTest::run(script, "test.js"); }

bool RuntimeTest::evalOk(const std::string& script) { return ScriptEngineTest::evalOk(script, "test.js"); }

} // namespace runtime_test
