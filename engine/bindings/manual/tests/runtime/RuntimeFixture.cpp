/*
 * Gives script runtime tests a temporary app bundle on disk, a script engine running against it,
 * and helpers that write plain or encrypted scripts and evaluate text. SetUp creates the bundle
 * and points the file utilities at it, then sets the key and file delegate, and only then starts
 * the engine. TearDown stops the engine before it deletes the files. Output captures both standard
 * streams and also keeps engine start and cleanup quiet.
 */
#include "RuntimeFixture.h"

#include "engine/foundation/tests/compression/XxteaEncryptor.h"
#include "engine/foundation/tests/compression/ZlibHelpers.h"
#include "engine/host/FileUtils.h"
#include "engine/host/FileUtilsLinux.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace runtime_test {

const char kScriptKey[] = "0123456789abcdef";

// gtest allows one capture per stream at a time, so a second Output may start only after the first
// has finished.
Output::Output() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
}

Output::~Output() { finish(); }

void Output::finish() {
    if (_done) return;
    // The captured text can be fetched only once, so the flag lets out(), err() and the destructor
    // all call finish().
    _done = true;
    std::fflush(stdout);
    std::fflush(stderr);
    _out = testing::internal::GetCapturedStdout();
    _err = testing::internal::GetCapturedStderr();
}

std::string Output::out() {
    finish();
    return _out;
}

std::string Output::err() {
    finish();
    return _err;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& content) {
    // Creates each parent directory in turn, for "/tmp/a/b.js" first "/tmp" and then "/tmp/a".
    // Starting at 1 skips the leading slash, and mkdir's failure on an existing directory is
    // ignored.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    }
    std::ofstream(path, std::ios::binary) << content;
}

std::string encryptScript(const std::string& text, const std::string& key, bool gzip) {
    std::vector<unsigned char> plain(text.begin(), text.end());
    // Compression comes before encryption, so a reader has to decrypt first and unzip second.
    if (gzip) plain = testing_zlib::gzipBytes(text);
    const std::vector<unsigned char> cipher =
        testing_xxtea::encrypt(plain.data(), plain.size(), key.data(), key.size());
    return std::string(cipher.begin(), cipher.end());
}

void RuntimeTest::SetUp() {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/script_runtime_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    bundle = root + "Game.app/";
    mkdir(bundle.c_str(), 0755);
    engine::FileUtilsLinux::setMainBundlePath(bundle);
    engine::FileUtils::setDelegate(nullptr);
    engine::FileUtils::getInstance();

    jsb_set_xxtea_key(kScriptKey);
    jsb_init_file_operation_delegate();
    engine = se::ScriptEngine::getInstance();
    startEngine();
}

void RuntimeTest::TearDown() {
    stopEngine();
    engine::FileUtils::setDelegate(nullptr);
    const std::string cmd = "rm -rf '" + root + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

void RuntimeTest::startEngine() {
    // Callbacks must be added before start(), and the extra ones go ahead of the global variables.
    for (auto cb : extraCallbacksBefore()) engine->addRegisterCallback(cb);
    engine->addRegisterCallback(jsb_register_global_variables);
    Output quiet;
    ASSERT_TRUE(engine->start());
}

void RuntimeTest::stopEngine() {
    Output quiet;
    engine->cleanup();
}

void RuntimeTest::restartEngine() {
    stopEngine();
    startEngine();
}

void RuntimeTest::put(const std::string& relPath, const std::string& content) { writeFile(bundle + relPath, content); }

void RuntimeTest::putEncrypted(const std::string& relPath, const std::string& text, bool gzip,
                               const std::string& key) {
    writeFile(bundle + relPath, encryptScript(text, key, gzip));
}

std::string RuntimeTest::run(const std::string& script) {
    se::AutoHandleScope scope;
    se::Value result;
    // A script that fails gives this marker, so a test can compare it like any other result.
    if (!engine->evalString(script.c_str(), -1, &result, "test.js")) return "<failed>";
    return result.toStringForce();
}

bool RuntimeTest::evalOk(const std::string& script) {
    se::AutoHandleScope scope;
    return engine->evalString(script.c_str(), -1, nullptr, "test.js");
}

} // namespace runtime_test
