/*
 * Reads scripts for the script engine and evaluates modules, preferring an encrypted ".jsc"
 * sibling over the plain file. The four callbacks installed in the engine share one sibling rule
 * and one decryption path. A module require reads its text through those callbacks, looks the full
 * path up in the cache of the current start, and on a miss wraps the text in a function, evaluates
 * it and stores its exports. The key has to be set before the first encrypted read, and the
 * callbacks installed before the first require, which otherwise fails.
 */
#include "engine/bindings/manual/jsb_global_loader.h"

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/jswrapper/StartState.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/foundation/CompressionUtils.h"
#include "engine/foundation/Xxtea.h"
#include "engine/host/FileUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Script loading is part of the global script functions: its reports name
// their file.
const char kGlobalSource[] = "engine/bindings/manual/jsb_global.cpp";

// Shared by every decryption in the process and read afresh each time, so a new key affects later
// reads only.
std::string s_xxteaKey;

// The modules required in one start, by full path.
struct ModuleCache final : se::StartState::Piece {
    // Keys are the results of onResolveFullPath, so a module loaded from its encrypted sibling is
    // stored under the ".jsc" path.
    std::unordered_map<std::string, se::Value> modules;

    // After this the next require of a path misses the cache and evaluates the module again.
    void releaseScriptValues() override { modules.clear(); }
};

// The line number comes from the caller's __LINE__, which tells apart the failing steps that share
// this one message.
void reportNotDecrypted(int line, const std::string& sibling) {
    jsb::reportError(kGlobalSource, line, "Can't decrypt code for %s", sibling.c_str());
}

// "a/b.js" -> "a/b.jsc"; the last "." anywhere in the path is replaced.
std::string encryptedSibling(const std::string& path) {
    // A name without a dot, or with its only dot in front, gets the suffix appended: "lib/a" gives
    // "lib/a.jsc" and "./b" gives "./b.jsc". A path that already ends in ".jsc" maps to itself, so
    // a resolved path can be passed through the readers again.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0) return path + ".jsc";
    return path.substr(0, dot) + ".jsc";
}

// Owns one malloc buffer and frees it at scope end; null is fine. A copy would free the same
// buffer twice, so blocks are passed by address and emptied by swapping.
struct MallocBlock {
    unsigned char* bytes = nullptr;
    size_t length = 0;
    ~MallocBlock() { std::free(bytes); }
};

enum class DecryptResult { Ok, DecryptFailed, InflateFailed };

// Reads and decrypts an encrypted script file, inflating gzip content.
DecryptResult decryptScriptFile(const std::string& siblingPath, MallocBlock* out) {
    // Decryption comes first and the gzip test second, because the compressed header is only
    // visible in the decrypted bytes.
    engine::Data data = engine::FileUtils::getInstance()->getDataFromFile(siblingPath);
    uint32_t length = 0;
    MallocBlock decrypted;
    decrypted.bytes = xxtea_decrypt(data.getBytes(), static_cast<uint32_t>(data.getSize()),
                                    reinterpret_cast<const unsigned char*>(s_xxteaKey.data()),
                                    static_cast<uint32_t>(s_xxteaKey.size()), &length);
    // Nothing has been written to the caller's block yet, so it stays empty on failure.
    if (decrypted.bytes == nullptr) return DecryptResult::DecryptFailed;
    decrypted.length = length;

    if (engine::CompressionUtils::isGZipBuffer(decrypted.bytes, static_cast<ssize_t>(decrypted.length))) {
        unsigned char* inflated = nullptr;
        const ssize_t inflatedLength =
            engine::CompressionUtils::inflateMemory(decrypted.bytes, static_cast<ssize_t>(decrypted.length), &inflated);
        // The decrypted buffer is released by its own destructor on both ways out of this branch;
        // only the inflated one goes to the caller.
        if (inflated == nullptr) return DecryptResult::InflateFailed;
        out->bytes = inflated;
        out->length = static_cast<size_t>(inflatedLength);
        return DecryptResult::Ok;
    }
    // The swap gives the local block the caller's null pointer, so its destructor does not free
    // the bytes just handed over.
    std::swap(out->bytes, decrypted.bytes);
    out->length = decrypted.length;
    return DecryptResult::Ok;
}

// Calls consume before returning, with a buffer that is freed right afterwards, so the receiver
// must copy what it keeps. When decryption or inflation fails, consume is not called at all, and
// the plain file is not tried instead.
void onReadDataFromFile(const std::string& path, const std::function<void(const uint8_t*, size_t)>& consume) {
    engine::FileUtils* fileUtils = engine::FileUtils::getInstance();
    const std::string sibling = encryptedSibling(path);
    if (fileUtils->isFileExist(sibling)) {
        MallocBlock content;
        switch (decryptScriptFile(sibling, &content)) {
            case DecryptResult::DecryptFailed: reportNotDecrypted(__LINE__, sibling); return;
            case DecryptResult::InflateFailed: reportNotDecrypted(__LINE__, sibling); return;
            case DecryptResult::Ok: consume(content.bytes, content.length); return;
        }
        return;
    }
    engine::Data data = fileUtils->getDataFromFile(path);
    consume(data.getBytes(), static_cast<size_t>(data.getSize()));
}

// Gives an empty string on failure, which doModuleRequire takes as "not found here" and answers by
// trying the requiring directory.
std::string onGetStringFromFile(const std::string& path) {
    engine::FileUtils* fileUtils = engine::FileUtils::getInstance();
    const std::string sibling = encryptedSibling(path);
    if (fileUtils->isFileExist(sibling)) {
        MallocBlock content;
        switch (decryptScriptFile(sibling, &content)) {
            case DecryptResult::DecryptFailed: reportNotDecrypted(__LINE__, sibling); return std::string();
            case DecryptResult::InflateFailed: reportNotDecrypted(__LINE__, sibling); return std::string();
            case DecryptResult::Ok: break;
        }
        // Built from pointer and length, since the decrypted bytes carry no promise of a
        // terminating zero.
        return std::string(reinterpret_cast<const char*>(content.bytes), content.length);
    }
    if (fileUtils->isFileExist(path)) return fileUtils->getStringFromFile(path);
    std::fprintf(stderr, "ScriptEngine::onGetStringFromFile %s not found, possible missing file.\n", path.c_str());
    std::fflush(stderr);
    return std::string();
}

// Asks about the path exactly as given, without the sibling lookup of the other three callbacks.
bool onCheckFileExists(const std::string& path) { return engine::FileUtils::getInstance()->isFileExist(path); }

// Uses the same preference as the readers, so the path names the file whose text was really read.
std::string onResolveFullPath(const std::string& path) {
    engine::FileUtils* fileUtils = engine::FileUtils::getInstance();
    const std::string sibling = encryptedSibling(path);
    if (fileUtils->isFileExist(sibling)) return fileUtils->fullPathForFilename(sibling);
    return fileUtils->fullPathForFilename(path);
}

bool endsWith(const std::string& s, const char* suffix) {
    // The length test must come first: a string shorter than the suffix would make the subtraction
    // wrap around.
    const size_t n = std::char_traits<char>::length(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Plain ranges instead of isalnum keep the result independent of the locale and of negative char
// values.
bool isAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Counts requireModule calls open inside one another, not plain parentheses; the 1001st open call
// makes the rewrite fail.
constexpr size_t kMaxRequireNesting = 1000;
// Index just past the string literal, comment or regular expression starting
// at `i` (text.size() when unclosed), or `i` when none starts there.
size_t skipLiteral(const std::string& text, size_t i) {
    if (text[i] == '\'' || text[i] == '"' || text[i] == '`') {
        // A backslash skips the character after it, so in 'a\'b' the inner quote does not end the
        // literal and the result is 6. A backslash at the very end can push the index past the
        // text, which the min below corrects.
        for (const char quote = text[i++]; i < text.size() && text[i] != quote; ++i) i += text[i] == '\\';
        return std::min(i + 1, text.size());
    }
    if (text[i] != '/' || i + 1 >= text.size()) return i;
    // Stops at the newline without taking it, so the main loop copies it as ordinary text.
    if (text[i + 1] == '/') return std::min(text.find('\n', i), text.size());
    // An unclosed comment makes find return npos; the min then gives size - 2, and adding 2 lands
    // on the end of the text.
    if (text[i + 1] == '*') return std::min(text.find("*/", i + 2), text.size() - 2) + 2;
    // A "/" where an operand is expected opens a regular expression.
    size_t p = i;
    while (p > 0 && std::isspace(static_cast<unsigned char>(text[p - 1]))) --p;
    // In "a / b" the character before the slash is "a", which is not listed, so the slash is a
    // division. After "=" or at the start of the text it may open an expression. The 20 is the
    // length of the list and must change with it.
    if (p > 0 && std::char_traits<char>::find("(,=:[!&|?{};+-*%<>~^", 20, text[p - 1]) == nullptr) return i;
    // An expression has to close on its own line; otherwise the slash is treated as an ordinary
    // character.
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
    // A stack of open calls, innermost last: the number of parentheses still open, and whether an
    // argument has been seen.
    std::vector<std::pair<int, bool>> calls;
    // The output already holds the module prefix, so its size is part of the reservation.
    out->reserve(out->size() + text.size() + 64);
    for (size_t i = 0; i < text.size();) {
        const size_t end = skipLiteral(text, i);
        if (end != i) {
            // A literal is an argument of the enclosing call, as is a nested requireModule call
            // further down.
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
            // The decrement happens for each ")" inside a call. With requireModule(f(1)) the depth
            // goes 1, 2, 1, 0, and only the last ")" gets the extra argument, placed before it. A
            // call without arguments is left as it is.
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
                // Control characters become two-digit hex escapes, for example a tab as \x09; the
                // fixed width keeps a following digit out of the escape.
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof(buf), "\\x%02X", c);
                    out += buf;
                } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                            static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                    // Line and paragraph separators end a line in older grammars.
                    out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    // Skips the two remaining bytes of the separator, because the escape already
                    // stands for all three.
                    i += 2;
                } else {
                    // Other bytes above 0x7F pass through unchanged, so UTF-8 text stays whole.
                    out += static_cast<char>(c);
                }
                break;
        }
    }
    return out;
}

// Holds no newline, so lines reported for the module match those of its file. Each module starts
// with a fresh exports object, also kept in a local variable.
const char kModulePrefix[] =
    "(function(currentScriptDir){ window.module = window.module || {}; var exports = window.module.exports = {}; ";

} // namespace

void jsb_set_xxtea_key(const std::string& key) { s_xxteaKey = key; }

void jsb_init_file_operation_delegate() {
    // Filled on the first call and kept for the process, while the engine is given it on each
    // call.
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

    // "a" and "a.js" lead to the same file and so to one cache entry.
    const std::string pathWithSuffix = endsWith(path, ".js") ? path : path + ".js";
    std::string text = delegate.onGetStringFromFile(pathWithSuffix);
    std::string fullPath;
    // With path "./b" and directory "src/lib" the candidate is "src/lib/./b"; if that is a
    // directory, its index.js is read, otherwise "src/lib/./b.js".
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

    // The cache belongs to the current start, and without one the require fails before evaluating
    // anything.
    ModuleCache* start = se::StartState::piece<ModuleCache>();
    if (start == nullptr) return false;
    auto& cache = start->modules;
    auto cached = cache.find(fullPath);
    if (cached != cache.end()) {
        // A hit returns the same exports value as the first require, and the module's code does
        // not run again.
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
    // The leading newline keeps a line comment at the end of the module from swallowing the
    // closing code. A nested require leaves window.module.exports undefined, and the fallback then
    // restores this module's own exports object.
    source += "\nwindow.module.exports = window.module.exports || exports;\n})('";
    source += escapeForSingleQuotes(dir);
    source += "'); ";

    // Modules inside the application bundle are named by their path there.
    std::string name = fullPath;
    // For "/x/Game.app/src/a.js" the name becomes "src/a.js": 5 covers ".app" and the slash. The
    // min keeps substr in range when the path ends with ".app".
    const size_t bundle = fullPath.find(".app");
    if (bundle != std::string::npos) name = fullPath.substr(std::min(fullPath.size(), bundle + 5));

    const bool ok = engine->evalString(source.c_str(), static_cast<ssize_t>(source.size()), nullptr, name.c_str());

    se::Value moduleVal;
    const bool hasModule = engine->getGlobalObject()->getProperty("module", &moduleVal) && moduleVal.isObject();
    if (ok) {
        se::Value exportsVal;
        if (hasModule && moduleVal.toObject()->getProperty("exports", &exportsVal)) {
            if (ret != nullptr) *ret = exportsVal;
            // Looked up by key again, since requires nested in the evaluation may have grown the
            // map and invalidated the earlier iterator.
            cache[fullPath] = exportsVal;
        } else {
            // A module without readable exports still counts as loaded: later requires get
            // undefined, while this call leaves ret untouched.
            cache[fullPath] = se::Value::Undefined;
        }
    }
    // A failed module is not cached, so a later require reports it again.
    if (hasModule) moduleVal.toObject()->setProperty("exports", se::Value::Undefined);
    return ok;
}
