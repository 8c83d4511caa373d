#include "engine/bindings/manual/jsb_global.h"

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_global_image.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/CompressionUtils.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ThreadPool.h"
#include "engine/foundation/Xxtea.h"
#include "engine/host/ApplicationServices.h"
#include "engine/host/FileUtils.h"
#include "engine/widgets/EditBox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctype.h>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Script files: ".jsc" siblings, decryption and module loading

std::string s_xxteaKey;

// What the global functions keep for one start: the modules required so
// far and the threads that decode images.
struct GlobalStart final : se::StartState::Piece {
    std::unordered_map<std::string, se::Value> modules;
    std::shared_ptr<engine::ThreadPool> imagePool;

    void releaseScriptValues() override {
        imagePool.reset();
        engine::drainAutoreleasePool();
        modules.clear();
    }
    // What the clean-up's collection handed to the autorelease pool.
    ~GlobalStart() override { engine::drainAutoreleasePool(); }
};

// "a/b.js" -> "a/b.jsc"; the last "." anywhere in the path is replaced.
std::string encryptedSibling(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0) return path + ".jsc";
    return path.substr(0, dot) + ".jsc";
}

struct MallocBlock {
    unsigned char* bytes = nullptr;
    size_t length = 0;
    ~MallocBlock() { std::free(bytes); }
};

enum class DecryptResult { Ok, DecryptFailed, InflateFailed };

// Reads and decrypts an encrypted script file, inflating gzip content.
DecryptResult decryptScriptFile(const std::string& siblingPath, MallocBlock* out) {
    engine::Data data = engine::FileUtils::getInstance()->getDataFromFile(siblingPath);
    uint32_t length = 0;
    MallocBlock decrypted;
    decrypted.bytes = xxtea_decrypt(data.getBytes(), static_cast<uint32_t>(data.getSize()),
                                    reinterpret_cast<const unsigned char*>(s_xxteaKey.data()),
                                    static_cast<uint32_t>(s_xxteaKey.size()), &length);
    if (decrypted.bytes == nullptr) return DecryptResult::DecryptFailed;
    decrypted.length = length;

    if (engine::CompressionUtils::isGZipBuffer(decrypted.bytes, static_cast<ssize_t>(decrypted.length))) {
        unsigned char* inflated = nullptr;
        const ssize_t inflatedLength =
            engine::CompressionUtils::inflateMemory(decrypted.bytes, static_cast<ssize_t>(decrypted.length), &inflated);
        if (inflated == nullptr) return DecryptResult::InflateFailed;
        out->bytes = inflated;
        out->length = static_cast<size_t>(inflatedLength);
        return DecryptResult::Ok;
    }
    std::swap(out->bytes, decrypted.bytes);
    out->length = decrypted.length;
    return DecryptResult::Ok;
}

void onReadDataFromFile(const std::string& path, const std::function<void(const uint8_t*, size_t)>& consume) {
    engine::FileUtils* fileUtils = engine::FileUtils::getInstance();
    const std::string sibling = encryptedSibling(path);
    if (fileUtils->isFileExist(sibling)) {
        MallocBlock content;
        switch (decryptScriptFile(sibling, &content)) {
            case DecryptResult::DecryptFailed: SE_REPORT_ERROR("Can't decrypt code for %s", sibling.c_str()); return;
            case DecryptResult::InflateFailed: SE_REPORT_ERROR("Can't decrypt code for %s", sibling.c_str()); return;
            case DecryptResult::Ok: consume(content.bytes, content.length); return;
        }
        return;
    }
    engine::Data data = fileUtils->getDataFromFile(path);
    consume(data.getBytes(), static_cast<size_t>(data.getSize()));
}

std::string onGetStringFromFile(const std::string& path) {
    engine::FileUtils* fileUtils = engine::FileUtils::getInstance();
    const std::string sibling = encryptedSibling(path);
    if (fileUtils->isFileExist(sibling)) {
        MallocBlock content;
        switch (decryptScriptFile(sibling, &content)) {
            case DecryptResult::DecryptFailed:
                SE_REPORT_ERROR("Can't decrypt code for %s", sibling.c_str());
                return std::string();
            case DecryptResult::InflateFailed:
                SE_REPORT_ERROR("Can't decrypt code for %s", sibling.c_str());
                return std::string();
            case DecryptResult::Ok: break;
        }
        return std::string(reinterpret_cast<const char*>(content.bytes), content.length);
    }
    if (fileUtils->isFileExist(path)) return fileUtils->getStringFromFile(path);
    std::fprintf(stderr, "ScriptEngine::onGetStringFromFile %s not found, possible missing file.\n", path.c_str());
    std::fflush(stderr);
    return std::string();
}

bool onCheckFileExists(const std::string& path) { return engine::FileUtils::getInstance()->isFileExist(path); }

std::string onResolveFullPath(const std::string& path) {
    engine::FileUtils* fileUtils = engine::FileUtils::getInstance();
    const std::string sibling = encryptedSibling(path);
    if (fileUtils->isFileExist(sibling)) return fileUtils->fullPathForFilename(sibling);
    return fileUtils->fullPathForFilename(path);
}

bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool isAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

constexpr size_t kMaxRequireNesting = 1000;
// Index just past the string literal, comment or regular expression starting
// at `i` (text.size() when unclosed), or `i` when none starts there.
size_t skipLiteral(const std::string& text, size_t i) {
    if (text[i] == '\'' || text[i] == '"' || text[i] == '`') {
        for (const char quote = text[i++]; i < text.size() && text[i] != quote; ++i) i += text[i] == '\\';
        return std::min(i + 1, text.size());
    }
    if (text[i] != '/' || i + 1 >= text.size()) return i;
    if (text[i + 1] == '/') return std::min(text.find('\n', i), text.size());
    if (text[i + 1] == '*') return std::min(text.find("*/", i + 2), text.size() - 2) + 2;
    // A "/" where an operand is expected opens a regular expression.
    size_t p = i;
    while (p > 0 && std::isspace(static_cast<unsigned char>(text[p - 1]))) --p;
    if (p > 0 && std::char_traits<char>::find("(,=:[!&|?{};+-*%<>~^", 20, text[p - 1]) == nullptr) return i;
    for (size_t j = i + 1; j < text.size() && text[j] != '\n'; ++j) {
        if (text[j] == '/') return j + 1;
        j += text[j] == '\\';
    }
    return i;
}

// Gives every call "requireModule(args)" the second argument currentScriptDir,
// so nested modules resolve relative paths against their own directory. A call
// counts when the word follows no ASCII letter or digit, outside literals and
// comments; its arguments end at the matching ")". One pass; false past the limit.
bool rewriteRequireModule(const std::string& text, std::string* out) {
    static const std::string word = "requireModule(";
    std::vector<std::pair<int, bool>> calls;
    out->reserve(out->size() + text.size() + 64);
    for (size_t i = 0; i < text.size();) {
        const size_t end = skipLiteral(text, i);
        if (end != i) {
            if (!calls.empty()) calls.back().second = true;
            out->append(text, i, end - i);
            i = end;
        } else if (text.compare(i, word.size(), word) == 0 && (i == 0 || !isAsciiAlnum(text[i - 1]))) {
            if (calls.size() == kMaxRequireNesting) return false;
            if (!calls.empty()) calls.back().second = true;
            calls.emplace_back(1, false);
            out->append(word);
            i += word.size();
        } else {
            const char c = text[i++];
            if (!calls.empty() && c == ')' && --calls.back().first == 0) {
                if (calls.back().second) out->append(", currentScriptDir");
                calls.pop_back();
            } else if (!calls.empty() && !std::isspace(static_cast<unsigned char>(c))) {
                calls.back().second = true;
                if (c == '(') ++calls.back().first;
            }
            *out += c;
        }
    }
    return true;
}

// The text as the body of a single-quoted script string literal.
std::string escapeForSingleQuotes(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof(buf), "\\x%02X", c);
                    out += buf;
                } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                            static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                    // Line and paragraph separators end a line in older grammars.
                    out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    i += 2;
                } else {
                    out += static_cast<char>(c);
                }
                break;
        }
    }
    return out;
}

const char kModulePrefix[] =
    "(function(currentScriptDir){ window.module = window.module || {}; var exports = window.module.exports = {}; ";

// ---------------------------------------------------------------------------
// Global script functions

bool require(se::State& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    std::string path;
    seval_to_std_string(args[0], &path);
    return jsb_run_script(path, &s.rval());
}

bool moduleRequire(se::State& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    std::string path;
    std::string dir;
    seval_to_std_string(args[0], &path);
    if (args.size() > 1) seval_to_std_string(args[1], &dir);
    return doModuleRequire(path, &s.rval(), dir);
}

bool JSB_garbageCollect(se::State& /*s*/) {
    se::ScriptEngine::getInstance()->garbageCollect();
    return true;
}

bool JSB_dumpNativePtrToSeObjectMap(se::State& /*s*/) {
    const auto& map = se::NativePtrToObjectMap::instance();
    engine::log(">>> total: %d, Dump (native -> jsobj) map begin", static_cast<int>(map.size()));

    std::vector<std::pair<std::string, void*>> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) {
        se::Class* cls = entry.second != nullptr ? entry.second->_getClass() : nullptr;
        entries.emplace_back(cls != nullptr ? cls->getName() : "(no class)", entry.first);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(
            a.first.begin(), a.first.end(), b.first.begin(), b.first.end(), [](char x, char y) {
                return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
            });
    });
    for (const auto& entry : entries) engine::log("%s: %p", entry.first.c_str(), entry.second);

    engine::log(">>> total: %d, nonRefMap: %d, Dump (native -> jsobj) map end", static_cast<int>(map.size()),
                static_cast<int>(se::CtorCreatedNativePtrMap::size()));
    return true;
}

bool js_setDebugViewText(se::State& s) {
    const auto& args = s.args();
    if (args.size() == 2) {
        int32_t index = 0;
        const bool ok = seval_to_int32(args[0], &index);
        SE_PRECONDITION2(ok, false, "Convert arg0 index failed!");
        std::string text;
        seval_to_std_string(args[1], &text);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 2);
    return false;
}

bool JSB_openDebugView(se::State& /*s*/) { return true; }

bool JSB_disableBatchGLCommandsToNative(se::State& /*s*/) { return true; }

bool JSB_showInputBox(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 1);
        return false;
    }
    engine::EditBox::ShowInfo info;

    // Anything but an object has none of the required keys.
    SE_PRECONDITION2(args[0].isObject(), false, "defaultValue is invalid!");
    se::Object* obj = args[0].toObject();
    se::Value v;

    SE_PRECONDITION2(obj->getProperty("defaultValue", &v) && v.isString(), false, "defaultValue is invalid!");
    info.defaultValue = v.toString();
    SE_PRECONDITION2(obj->getProperty("maxLength", &v) && v.isNumber(), false, "maxLength is invalid!");
    info.maxLength = v.toInt32();
    SE_PRECONDITION2(obj->getProperty("multiple", &v) && v.isBoolean(), false, "multiple is invalid!");
    info.multiple = v.toBoolean();

    if (obj->getProperty("confirmHold", &v)) {
        SE_PRECONDITION2(v.isBoolean(), false, "confirmHold is invalid!");
        info.confirmHold = v.toBoolean();
    }
    if (obj->getProperty("confirmType", &v)) {
        SE_PRECONDITION2(v.isString(), false, "confirmType is invalid!");
        info.confirmType = v.toString();
    }
    if (obj->getProperty("inputType", &v)) {
        SE_PRECONDITION2(v.isString(), false, "inputType is invalid!");
        info.inputType = v.toString();
    }
    if (obj->getProperty("originX", &v)) {
        SE_PRECONDITION2(v.isNumber(), false, "originX is invalid!");
        info.originX = v.toInt32();
    }
    if (obj->getProperty("originY", &v)) {
        SE_PRECONDITION2(v.isNumber(), false, "originY is invalid!");
        info.originY = v.toInt32();
    }
    if (obj->getProperty("width", &v)) {
        SE_PRECONDITION2(v.isNumber(), false, "width is invalid!");
        info.width = v.toInt32();
    }
    if (obj->getProperty("height", &v)) {
        SE_PRECONDITION2(v.isNumber(), false, "height is invalid!");
        info.height = v.toInt32();
    }
    engine::EditBox::show(info);
    return true;
}

bool JSB_hideInputBox(se::State& /*s*/) {
    engine::EditBox::hide();
    return true;
}

bool JSB_updateInputBoxRect(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 4) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 4);
        return false;
    }
    SE_PRECONDITION2(args[0].isNumber(), false, "x is invalid!");
    SE_PRECONDITION2(args[1].isNumber(), false, "y is invalid!");
    SE_PRECONDITION2(args[2].isNumber(), false, "width is invalid!");
    SE_PRECONDITION2(args[3].isNumber(), false, "height is invalid!");
    engine::EditBox::updateRect(args[0].toInt32(), args[1].toInt32(), args[2].toInt32(), args[3].toInt32());
    return true;
}

bool JSBCore_os(se::State& s) {
    s.rval().setString("iOS");
    return true;
}

const char* const kLanguageCodes[] = {"en", "zh", "fr", "it", "de", "es", "du", "ru", "ko", "ja",
                                      "hu", "pt", "ar", "no", "pl", "tr", "uk", "ro", "bg"};

const char* languageCodeForIndex(int index) {
    const int count = static_cast<int>(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]));
    return index >= 0 && index < count ? kLanguageCodes[index] : "unknown";
}

bool JSBCore_version(se::State& /*s*/) { return true; }

bool JSB_cleanScript(se::State& /*s*/) { return true; }

bool JSB_isObjectValid(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("Invalid number of arguments: %d. Expecting: 1", static_cast<int>(args.size()));
        return false;
    }
    void* nativePtr = args[0].isObject() ? args[0].toObject()->getPrivateData() : nullptr;
    s.rval().setBoolean(nativePtr != nullptr);
    return true;
}

bool js_performance_now(se::State& s) {
    const auto elapsed = std::chrono::steady_clock::now() - se::ScriptEngine::getInstance()->getStartTime();
    const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    s.rval().setNumber(static_cast<double>(nanos / 1000) * 0.001);
    return true;
}

// Services of the application object.

engine::ApplicationServices* application() { return engine::ApplicationServices::current(); }

bool JSB_openURL(se::State& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    std::string url;
    seval_to_std_string(args[0], &url);
    if (engine::ApplicationServices* app = application()) app->openURL(url);
    return true;
}

bool JSB_copyTextToClipboard(se::State& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    std::string text;
    seval_to_std_string(args[0], &text);
    if (engine::ApplicationServices* app = application()) app->copyTextToClipboard(text);
    return true;
}

bool JSB_setPreferredFramesPerSecond(se::State& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    int32_t fps = 0;
    const bool ok = seval_to_int32(args[0], &fps);
    SE_PRECONDITION2(ok, false, "fps is invalid!");
    if (engine::ApplicationServices* app = application()) app->setPreferredFramesPerSecond(fps);
    return true;
}

bool JSBCore_platform(se::State& s) {
    if (engine::ApplicationServices* app = application()) s.rval().setInt32(static_cast<int32_t>(app->getPlatform()));
    return true;
}

bool JSBCore_getOSVersion(se::State& s) {
    if (engine::ApplicationServices* app = application()) s.rval().setString(app->getSystemVersion());
    return true;
}

bool JSBCore_getCurrentLanguage(se::State& s) {
    if (engine::ApplicationServices* app = application()) {
        s.rval().setString(languageCodeForIndex(static_cast<int>(app->getCurrentLanguage())));
    }
    return true;
}

bool JSBCore_getCurrentLanguageCode(se::State& s) {
    if (engine::ApplicationServices* app = application()) s.rval().setString(app->getCurrentLanguageCode());
    return true;
}

// The script engine is cleaned up and started again on a later turn of the
// main loop, so this call returns first.
bool JSB_core_restartVM(se::State& /*s*/) {
    if (engine::ApplicationServices* app = application()) app->restart();
    return true;
}

// The application records the request; the current frame finishes, the
// application is destroyed and the process exits with status 0.
bool JSB_closeWindow(se::State& /*s*/) {
    engine::ApplicationServices::end();
    return true;
}

} // namespace

// The script functions, in the order they are defined on their objects:
// "loader" and "global" on the global object, "jsb" on `jsb`, "performance"
// on `performance`.
JSB_MODULE_ROWS()
JSB_FUNCTION("loader", "require", require)
JSB_FUNCTION("loader", "requireModule", moduleRequire)
JSB_FUNCTION("jsb", "garbageCollect", JSB_garbageCollect)
JSB_FUNCTION("jsb", "dumpNativePtrToSeObjectMap", JSB_dumpNativePtrToSeObjectMap)
JSB_FUNCTION("jsb", "loadImage", js_loadImage)
JSB_FUNCTION("jsb", "saveImageData", js_saveImageData)
JSB_FUNCTION("jsb", "setDebugViewText", js_setDebugViewText)
JSB_FUNCTION("jsb", "openDebugView", JSB_openDebugView)
JSB_FUNCTION("jsb", "disableBatchGLCommandsToNative", JSB_disableBatchGLCommandsToNative)
JSB_FUNCTION("jsb", "openURL", JSB_openURL)
JSB_FUNCTION("jsb", "copyTextToClipboard", JSB_copyTextToClipboard)
JSB_FUNCTION("jsb", "setPreferredFramesPerSecond", JSB_setPreferredFramesPerSecond)
JSB_FUNCTION("jsb", "showInputBox", JSB_showInputBox)
JSB_FUNCTION("jsb", "hideInputBox", JSB_hideInputBox)
JSB_FUNCTION("jsb", "updateInputBoxRect", JSB_updateInputBoxRect)
JSB_FUNCTION("global", "__getPlatform", JSBCore_platform)
JSB_FUNCTION("global", "__getOS", JSBCore_os)
JSB_FUNCTION("global", "__getOSVersion", JSBCore_getOSVersion)
JSB_FUNCTION("global", "__getCurrentLanguage", JSBCore_getCurrentLanguage)
JSB_FUNCTION("global", "__getCurrentLanguageCode", JSBCore_getCurrentLanguageCode)
JSB_FUNCTION("global", "__getVersion", JSBCore_version)
JSB_FUNCTION("global", "__restartVM", JSB_core_restartVM)
JSB_FUNCTION("global", "__cleanScript", JSB_cleanScript)
JSB_FUNCTION("global", "__isObjectValid", JSB_isObjectValid)
JSB_FUNCTION("global", "close", JSB_closeWindow)
JSB_FUNCTION("performance", "now", js_performance_now)

namespace {
// The native type that names the class of "__gl", an object without a native one.
struct WebGLRenderingContext {};
} // namespace

JSB_CLASS(global, WebGLRenderingContext, WebGLRenderingContext, "WebGLRenderingContext", void)

void jsb_set_xxtea_key(const std::string& key) { s_xxteaKey = key; }

void jsb_init_file_operation_delegate() {
    static se::ScriptEngine::FileOperationDelegate delegate;
    if (!delegate.isValid()) {
        delegate.onReadDataFromFile = onReadDataFromFile;
        delegate.onGetStringFromFile = onGetStringFromFile;
        delegate.onCheckFileExists = onCheckFileExists;
        delegate.onResolveFullPath = onResolveFullPath;
    }
    // Every engine object gets it: a host run in-process after another has a new one.
    se::ScriptEngine::getInstance()->setFileOperationDelegate(delegate);
}

bool jsb_run_script(const std::string& filePath, se::Value* ret) {
    se::AutoHandleScope scope;
    return se::ScriptEngine::getInstance()->runScript(filePath, ret);
}

bool doModuleRequire(const std::string& path, se::Value* ret, const std::string& requiringDir) {
    se::AutoHandleScope scope;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    const se::ScriptEngine::FileOperationDelegate& delegate = engine->getFileOperationDelegate();
    if (!delegate.isValid()) return false;

    const std::string pathWithSuffix = endsWith(path, ".js") ? path : path + ".js";
    std::string text = delegate.onGetStringFromFile(pathWithSuffix);
    std::string fullPath;
    if (text.empty() && !requiringDir.empty()) {
        std::string candidate = requiringDir;
        if (!endsWith(candidate, "/")) candidate += "/";
        candidate += path;
        if (engine::FileUtils::getInstance()->isDirectoryExist(candidate)) {
            if (!endsWith(candidate, "/")) candidate += "/";
            candidate += "index.js";
        } else if (!endsWith(path, ".js")) {
            candidate += ".js";
        }
        fullPath = delegate.onResolveFullPath(candidate);
        text = delegate.onGetStringFromFile(fullPath);
    } else {
        fullPath = delegate.onResolveFullPath(pathWithSuffix);
    }

    if (text.empty()) {
        std::fprintf(stderr, "doModuleRequire %s, buffer is empty!\n", path.c_str());
        std::fflush(stderr);
        return false;
    }

    GlobalStart* start = se::StartState::piece<GlobalStart>();
    if (start == nullptr) return false;
    auto& cache = start->modules;
    auto cached = cache.find(fullPath);
    if (cached != cache.end()) {
        if (ret != nullptr) *ret = cached->second;
        return true;
    }

    const std::string dir = engine::FileUtils::getFileDir(fullPath);
    std::string source = kModulePrefix;
    if (!rewriteRequireModule(text, &source)) {
        std::fprintf(stderr, "doModuleRequire %s, requireModule calls nest deeper than %zu levels!\n", path.c_str(),
                     kMaxRequireNesting);
        std::fflush(stderr);
        return false;
    }
    source += "\nwindow.module.exports = window.module.exports || exports;\n})('";
    source += escapeForSingleQuotes(dir);
    source += "'); ";

    // Modules inside the application bundle are named by their path there.
    std::string name = fullPath;
    const size_t bundle = fullPath.find(".app");
    if (bundle != std::string::npos) name = fullPath.substr(std::min(fullPath.size(), bundle + 5));

    const bool ok = engine->evalString(source.c_str(), static_cast<ssize_t>(source.size()), nullptr, name.c_str());

    se::Value moduleVal;
    const bool hasModule = engine->getGlobalObject()->getProperty("module", &moduleVal) && moduleVal.isObject();
    if (ok) {
        se::Value exportsVal;
        if (hasModule && moduleVal.toObject()->getProperty("exports", &exportsVal)) {
            if (ret != nullptr) *ret = exportsVal;
            cache[fullPath] = exportsVal;
        } else {
            cache[fullPath] = se::Value::Undefined;
        }
    }
    // A failed module is not cached, so a later require reports it again.
    if (hasModule) moduleVal.toObject()->setProperty("exports", se::Value::Undefined);
    return ok;
}

engine::ThreadPool* jsb_get_image_thread_pool() {
    GlobalStart* start = se::StartState::piece<GlobalStart>();
    return start != nullptr ? start->imagePool.get() : nullptr;
}

bool jsb_register_global_variables(se::Object* global) {
    se::StartState::current()->get<GlobalStart>().imagePool.reset(engine::ThreadPool::newFixedThreadPool(3));

    jsb_this_module().defineFunctions("loader", global);

    engine::ScriptObjects& objects = se::StartState::current()->get<engine::ScriptObjects>();
    se::Value jsbVal;
    if (objects.jsb != nullptr) objects.jsb->decRef();
    if (global->getProperty("jsb", &jsbVal) && jsbVal.isObject()) {
        objects.jsb = jsbVal.toObject();
        objects.jsb->incRef();
    } else {
        objects.jsb = se::Object::createPlainObject();
        global->setProperty("jsb", se::Value(objects.jsb));
    }

    jsb_this_module().installClasses(global);
    if (objects.gl != nullptr) objects.gl->decRef();
    objects.gl = se::Object::createObjectWithClass(JSB_INSTALLED_CLASS(global, WebGLRenderingContext));
    global->setProperty("__gl", se::Value(objects.gl));

    se::Object* jsb = objects.jsb;
    jsb_this_module().defineFunctions("jsb", jsb);

    jsb_this_module().defineFunctions("global", global);

    {
        se::ScopedObjectRoot performance(se::Object::createPlainObject());
        jsb_this_module().defineFunctions("performance", performance.get());
        global->setProperty("performance", se::Value(performance.get()));
    }

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->clearException();

    return true;
}

bool jsb_set_extend_property(const char* ns, const char* clsName) {
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    se::Value nsVal;
    if (!global->getProperty(ns, &nsVal) || !nsVal.isObject()) return false;
    se::Value engineVal;
    if (!global->getProperty("engine", &engineVal) || !engineVal.isObject()) return false;
    se::Value classVal;
    if (!engineVal.toObject()->getProperty("Class", &classVal) || !classVal.isObject()) return false;
    se::Value extendVal;
    if (!classVal.toObject()->getProperty("extend", &extendVal) || !extendVal.isObject() ||
        !extendVal.toObject()->isFunction()) {
        return false;
    }
    se::Value clsVal;
    if (!nsVal.toObject()->getProperty(clsName, &clsVal) || !clsVal.isObject()) return false;
    return clsVal.toObject()->setProperty("extend", extendVal);
}
