// The hot-update binding's hand-written bodies: the three places where a
// script function becomes a native callback (events, verification, version
// comparison), the manager's constructor, "loadLocalManifest" and "create".
#include "engine/bindings/manual/extension/jsb_extension_manual.h"

#include "engine/bindings/manual/core/jsb_attached_function.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions_extension.h"
#include "engine/hotupdate/AssetsManagerEx.h"

#include <memory>
#include <new>
#include <string>

using engine::extension::AssetsManagerEx;
using engine::extension::EventAssetsManagerEx;
using engine::extension::Manifest;
using engine::extension::ManifestAsset;
using engine::extension::VersionCompareHandle;

namespace {

// A script function called with the manager's script object as this, kept
// for that object (see AttachedFunction); neither is rooted here.
class ScriptCallback {
public:
    // The three makers below each pass a different hidden name, so the compare, verify and event
    // functions of one manager do not share a name.
    ScriptCallback(se::Object* thisObject, se::Object* function, const char* hiddenName)
        : _fn(thisObject, function, hiddenName) {}

    // False when the call failed (its exception is cleared).
    bool call(const std::function<void(se::ValueArray*)>& build, se::Value* result) const {
        // Function and receiver are both read from _fn at each call, so this wrapper caches
        // neither pointer itself.
        return jsb::callScriptFunction(_fn.function(), _fn.owner(), build, result);
    }

private:
    jsb::AttachedFunction _fn;
};

// The isObject test comes first, so toObject is reached only for a value that holds an object.
bool isFunction(const se::Value& v) { return v.isObject() && v.toObject()->isFunction(); }

// Its report of a result it cannot read names the site of the row that
// took the function.
VersionCompareHandle makeCompareHandle(se::Object* thisObject, const se::Value& fn, const jsb::Site& site) {
    // A value that is not a function, such as null or undefined, gives a null handle and no
    // report.
    if (!isFunction(fn)) return nullptr;
    // The returned handle is copyable, and its copies share this one ScriptCallback through the
    // shared pointer instead of each attaching the function again.
    auto cb = std::make_shared<ScriptCallback>(thisObject, fn.toObject(), "__versionCompareHandle");
    // The handle can outlive the Site it was given by reference, so the lambda captures these two
    // fields by value. The text behind file is not copied and must stay valid as long as the
    // handle.
    const char* file = site.file;
    const int line = site.line;
    return [cb, file, line](const std::string& versionA, const std::string& versionB) -> int {
        se::Value result;
        // The verdict of the call is not tested here. If result holds neither a number nor a
        // boolean afterwards, control falls through to the report and the 0 below.
        cb->call(
            [&](se::ValueArray* args) {
                args->emplace_back(versionA);
                args->emplace_back(versionB);
            },
            &result);
        if (result.isNumber()) return result.toInt32();
        // A boolean answer gives 1 or 0 and so can never be negative; a function that has to order
        // two versions both ways must return a number.
        if (result.isBoolean()) return result.toBoolean() ? 1 : 0;
        jsb::reportPrecondition(file, line, "operator()",
                                "lambda function : Error processing return value with type int");
        // The same value a numeric 0 or false gives, so the caller cannot tell an unreadable
        // result from those answers; only the report shows the difference.
        return 0;
    };
}

// The unused Site keeps the signature equal to makeCompareHandle's, because setCallback calls
// every maker with the same three arguments.
AssetsManagerEx::VerifyCallback makeVerifyCallback(se::Object* thisObject, const se::Value& fn, const jsb::Site&) {
    if (!isFunction(fn)) return nullptr;
    auto cb = std::make_shared<ScriptCallback>(thisObject, fn.toObject(), "__verifyCallback");
    return [cb](const std::string& path, ManifestAsset asset) -> bool {
        se::Value result;
        cb->call(
            [&](se::ValueArray* args) {
                args->emplace_back(path);
                se::Value assetValue;
                // The asset arrives by value and is converted anew for each call; the script
                // function receives it second, after the path.
                ManifestAsset_to_seval(asset, &assetValue);
                args->push_back(assetValue);
            },
            &result);
        // Script results are reduced to a verdict by type: 2 or -1 accepts and 0 rejects, a
        // non-empty string accepts, and an object accepts whatever it contains. A function that
        // returns nothing leaves undefined, which matches no test and ends as false.
        if (result.isNumber()) return result.toInt32() != 0;
        if (result.isBoolean()) return result.toBoolean();
        if (result.isString()) return !result.toString().empty();
        return result.isObject();
    };
}

AssetsManagerEx::EventCallback makeEventCallback(se::Object* thisObject, const se::Value& fn, const jsb::Site&) {
    if (!isFunction(fn)) return nullptr;
    auto cb = std::make_shared<ScriptCallback>(thisObject, fn.toObject(), "__eventCallback");
    // The event is wrapped for script on each call, and the null result pointer means the
    // function's return value is discarded.
    return [cb](EventAssetsManagerEx* event) {
        cb->call(
            [&](se::ValueArray* args) {
                se::Value wrapped;
                native_ptr_to_seval(event, &wrapped);
                args->push_back(wrapped);
            },
            nullptr);
    };
}

// Shared body of the three setters: make turns the script argument into a native callback tied to
// the receiver's script object, and set is the member function that stores it. A non-function
// argument still succeeds, since the maker then returns null and that null is handed to the
// manager.
template <typename Make, typename Set>
bool setCallback(se::State& s, const jsb::Site& site, Make make, Set set) {
    AssetsManagerEx* manager = jsb::selfOrReport<AssetsManagerEx>(s, site);
    if (manager == nullptr) return false;
    const int argc = static_cast<int>(s.args().size());
    if (argc != 1) {
        jsb::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d", argc, 1);
        return false;
    }
    (manager->*set)(make(s.thisObject(), s.args()[0], site));
    return true;
}

} // namespace

// Accepts two or three arguments. With three, the last goes through makeCompareHandle, so a value
// that is not a function still selects the three-parameter native constructor, with a null handle.
bool js_extension_AssetsManagerEx_constructor(se::State& s, const jsb::Site& site) {
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc != 2 && argc != 3) {
        jsb::reportError(site.file, site.line, "wrong number of arguments: %d", argc);
        return false;
    }
    std::string manifestUrl, storagePath;
    seval_to_std_string(args[0], &manifestUrl);
    seval_to_std_string(args[1], &storagePath);
    AssetsManagerEx* manager =
        argc == 2 ? new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath)
                  : new (std::nothrow)
                        AssetsManagerEx(manifestUrl, storagePath, makeCompareHandle(s.thisObject(), args[2], site));
    // The nothrow form of new gives null instead of throwing, so a failed allocation leaves the
    // script object without private data.
    if (manager == nullptr) return false;
    // Ties the native manager to the script object under construction; later calls on that object
    // find their receiver through this pointer.
    s.thisObject()->setPrivateData(manager);
    return true;
}
// This setter and the two after it differ only in the maker and the native member they pass; the
// receiver and count checks are in setCallback.
bool jsb::extension::setVerifyCallback(se::State& s, const jsb::Site& site) {
    return setCallback(s, site, makeVerifyCallback, &AssetsManagerEx::setVerifyCallback);
}

bool jsb::extension::setEventCallback(se::State& s, const jsb::Site& site) {
    return setCallback(s, site, makeEventCallback, &AssetsManagerEx::setEventCallback);
}
bool jsb::extension::setVersionCompareHandle(se::State& s, const jsb::Site& site) {
    return setCallback(s, site, makeCompareHandle, &AssetsManagerEx::setVersionCompareHandle);
}
bool jsb::extension::loadLocalManifest(se::State& s, const jsb::Site& site) {
    AssetsManagerEx* manager = jsb::selfOrReport<AssetsManagerEx>(s, site);
    if (manager == nullptr) return false;
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    // The argument count picks the native overload: two arguments mean a manifest object and a
    // storage path, one means a manifest URL.
    if (argc == 2) {
        Manifest* manifest = nullptr;
        // A null manifest passes only when script really gave null or undefined. If the conversion
        // succeeds but yields null for another value, the call is refused instead of treating that
        // value as no manifest.
        if (seval_to_native_ptr(args[0], &manifest) && (manifest != nullptr || args[0].isNullOrUndefined())) {
            std::string storagePath;
            seval_to_std_string(args[1], &storagePath);
            // The manager's own verdict goes to script as the result, while returning true only
            // says that the binding ran; a refused manifest therefore reads as false in script.
            s.rval().setBoolean(manager->loadLocalManifest(manifest, storagePath));
            return true;
        }
    } else if (argc == 1) {
        std::string manifestUrl;
        seval_to_std_string(args[0], &manifestUrl);
        s.rval().setBoolean(manager->loadLocalManifest(manifestUrl));
        return true;
    }
    // Also reached with two arguments when the first is not accepted as a manifest; the report
    // then gives the count as 2.
    jsb::reportError(site.file, site.line, "wrong number of arguments: %d", argc);
    return false;
}
bool jsb::extension::create(se::State& s, const jsb::Site& site) {
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc != 2) {
        jsb::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d", argc, 2);
        return false;
    }
    std::string manifestUrl, storagePath;
    seval_to_std_string(args[0], &manifestUrl);
    seval_to_std_string(args[1], &storagePath);
    AssetsManagerEx* manager = AssetsManagerEx::create(manifestUrl, storagePath);
    // A failed creation is an ordinary result for script, which receives null and must test for
    // it; only a wrong argument count is reported.
    if (manager == nullptr) {
        s.rval().setNull();
        return true;
    }
    // The script object's reference; the pool drops create's own.
    return native_ptr_to_seval(manager, &s.rval());
}
