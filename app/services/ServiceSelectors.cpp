/*
 * Holds a table of script-callable selectors and puts it in the bridge's class registry. Each row
 * ties a class name and a selector to a compact type string and a small function that unpacks the
 * invocation, calls the glue class and stores the result if the row has one. Registration expands
 * the type string into a method signature, then gives each class in the table an instance factory.
 * Nothing here checks a row's parts against each other, so the index and type that a function
 * reads must match the code at that place in the type string.
 */
#include "app/services/ServiceSelectors.h"

#include "app/services/AppleLogin.h"
#include "app/services/ButtonMgarCore.h"
#include "app/services/FBSDK.h"
#include "app/services/GM.h"
#include "app/services/IOSPlya.h"
#include "app/services/LineSDKCORE.h"
#include "app/services/OCVJS.h"
#include "app/services/ServiceGlue.h"
#include "app/services/aflyerCore.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>

using engine::platform::BridgeObject;
using engine::platform::Invocation;
using engine::platform::ObjectRef;

namespace {

// Argument `n` (0 is the first after the selector) of an "@" slot as text:
// a string's characters, a number as "%@" prints it, "" for nil.
std::string text(const Invocation& call, size_t n) {
    // Slots 0 and 1 hold the receiver and the selector, so script argument n sits in slot n + 2:
    // the first, n = 0, is slot 2.
    const ObjectRef value = call.objectArgument(n + 2);
    if (!value) return "";
    if (value->kind() == BridgeObject::Kind::Number) return OCVJS::formatNumber(value->doubleValue());
    return value->text();
}

// Passes the slot on undecoded, for methods that must tell nil from "" or a number from a string.
// Through text() nil and an empty string look the same.
ObjectRef object(const Invocation& call, size_t n) { return call.objectArgument(n + 2); }

// T has to fit the slot's type code: int32_t for "i", float for "f".
template <class T>
T scalar(const Invocation& call, size_t n) {
    return call.argument<T>(n + 2);
}

// No value becomes a nil result, while a value of "" still becomes a string object, so a script
// can tell the two apart.
void answer(Invocation& call, const std::optional<std::string>& value) {
    call.setReturnObject(value ? BridgeObject::string(*value) : nullptr);
}

// A "B" result is one byte, so the value is written as a uint8_t of 0 or 1. Its size agrees with
// the return length that lengthOf gives for 'B'.
void answerBool(Invocation& call, bool value) {
    const uint8_t byte = value ? 1 : 0;
    call.setReturnValue(&byte, sizeof byte);
}

// One class method as scripts see it. The strings are literals and the function is a captureless
// lambda turned into a plain pointer, so a row owns nothing and its pointers stay valid for the
// whole run.
struct SelectorRow {
    const char* className;
    // Has one colon per argument, and the types string needs as many codes after its first.
    // "createtarnowenaab:arg1:arg2:arg3:arg4:" has five colons, and "v@iiii" has five codes after
    // the "v".
    const char* selector;
    // The result's type code, then one per argument.
    const char* types;
    // Receives the invocation with its arguments in place. A row with a result writes it into the
    // same object; a "v" row leaves the return value alone.
    void (*call)(Invocation&);
};

// Type codes: "@" an object (scripts pass strings and numbers, numbers boxed
// as doubles), "i" a 32-bit integer, "f" a float, "B" a boolean (the only
// slot a script boolean fits), "v" no result.
const SelectorRow kSelectors[] = {
    {"GM", "clipboardTextGettarnowenaab", "@", [](Invocation& c) { answer(c, GM::clipboardText()); }},
    {"GM", "clipboardTextSettarnowenaab:", "v@", [](Invocation& c) { GM::setClipboardText(text(c, 0)); }},
    {"GM", "msgBoxtarnowenaab:arg1:arg2:arg3:arg4:", "v@@@@@",
     [](Invocation& c) { GM::msgBox(text(c, 0), text(c, 1), text(c, 2), text(c, 3), object(c, 4)); }},
    {"GM", "showReview:", "v@", [](Invocation& c) { GM::showReview(object(c, 0)); }},
    {"GM", "getSystemLanguagetarnowenaab", "@", [](Invocation& c) { answer(c, GM::systemLanguage()); }},
    {"GM", "getPackageTimetarnowenaab", "@", [](Invocation& c) { answer(c, GM::packageTime()); }},
    {"GM", "getSystemVersiontarnowenaab", "@", [](Invocation& c) { answer(c, GM::systemVersion()); }},
    {"GM", "getNativeUUIDtarnowenaab", "@", [](Invocation& c) { answer(c, GM::nativeUUID()); }},
    {"GM", "getDeviceDetailtarnowenaab", "@", [](Invocation& c) { answer(c, GM::deviceDetail()); }},
    {"GM", "getSystemModeltarnowenaab", "@", [](Invocation& c) { answer(c, GM::systemModel()); }},
    {"GM", "getDeviceBrandtarnowenaab", "@", [](Invocation& c) { answer(c, GM::deviceBrand()); }},
    {"GM", "getCustomBuildData", "@", [](Invocation& c) { c.setReturnObject(GM::customBuildData()); }},
    {"GM", "getVersion", "@", [](Invocation& c) { answer(c, GM::version()); }},
    {"GM", "getAppQuery", "@", [](Invocation& c) { answer(c, GM::appQuery()); }},
    {"GM", "setSupportedOrientationtarnowenaab:", "v@", [](Invocation& c) { GM::setSupportedOrientation(text(c, 0)); }},
    {"GM", "setAutoScaleWebViewEnabletarnowenaab:", "vB", [](Invocation&) {}},
    // A block cannot come from a script.
    {"GM", "getPhotoFromAlbum:", "v@", [](Invocation&) {}},
    {"ButtonMgarCore", "createtarnowenaab:arg1:arg2:arg3:arg4:", "v@iiii",
     [](Invocation& c) {
         // Argument 0 is the "@" slot and is read as text; arguments 1 to 4 are the "i" slots,
         // which are bridge slots 3 to 6.
         ButtonMgarCore::create(text(c, 0), scalar<int32_t>(c, 1), scalar<int32_t>(c, 2), scalar<int32_t>(c, 3),
                                scalar<int32_t>(c, 4));
     }},
    {"ButtonMgarCore", "removetarnowenaab", "v", [](Invocation&) { ButtonMgarCore::remove(); }},
    // The button's inner button, which nothing sets.
    {"ButtonMgarCore", "sharedBtn", "@", [](Invocation& c) { c.setReturnObject(nullptr); }},
    {"aflyerCore", "AF_Purchasetarnowenaab:arg1:arg2:arg3:", "v@@@@",
     [](Invocation& c) { aflyerCore::purchase(object(c, 0), object(c, 1), object(c, 2), object(c, 3)); }},
    {"aflyerCore", "AF_Initiated_Checkouttarnowenaab:arg1:arg2:arg3:", "v@@@@",
     [](Invocation& c) { aflyerCore::initiatedCheckout(object(c, 0), object(c, 1), object(c, 2), object(c, 3)); }},
    {"aflyerCore", "AF_CustomDatatarnowenaab:arg1:", "v@@",
     [](Invocation& c) { aflyerCore::customData(text(c, 0), object(c, 1)); }},
    {"aflyerCore", "AF_TrackEventtarnowenaab:", "v@", [](Invocation& c) { aflyerCore::trackEvent(text(c, 0)); }},
    {"aflyerCore", "AF_Complete_Registration", "v", [](Invocation&) { aflyerCore::completeRegistration(); }},
    {"aflyerCore", "AF_Login", "v", [](Invocation&) { aflyerCore::login(); }},
    {"aflyerCore", "AF_Update", "v", [](Invocation&) { aflyerCore::update(); }},
    {"aflyerCore", "AF_SetCustomerUserIdtarnowenaab:", "v@",
     [](Invocation& c) { aflyerCore::setCustomerUserId(text(c, 0)); }},
    {"aflyerCore", "AF_appsFlyerIdtarnowenaab:", "v@", [](Invocation& c) { aflyerCore::appsFlyerId(object(c, 0)); }},
    {"aflyerCore", "AF_Cehisttarnowenaab:", "v@", [](Invocation&) {}},
    {"aflyerCore", "AF_Tcemetagatarnowenaab:", "v@", [](Invocation&) {}},
    {"AppleLoginMgr", "logintarnowenaab:", "v@", [](Invocation& c) { AppleLoginMgr::login(object(c, 0)); }},
    {"AppleLoginMgr", "loginShare:", "v@", [](Invocation&) { AppleLoginMgr::loginShare(); }},
    {"FBSDK", "login:", "v@", [](Invocation& c) { FBSDK::login(object(c, 0)); }},
    {"FBSDK", "logout", "v", [](Invocation&) { FBSDK::logout(); }},
    {"FBSDK", "logCompleteRegistrationEvent:", "v@",
     [](Invocation& c) { FBSDK::logCompleteRegistrationEvent(text(c, 0)); }},
    {"FBSDK", "logPurchase:arg1:arg2:", "vf@@",
     [](Invocation& c) { FBSDK::logPurchase(scalar<float>(c, 0), text(c, 1), text(c, 2)); }},
    {"IOSPlya", "loadProducttarnowenaab:arg1:", "v@@",
     [](Invocation& c) { IOSPlya::loadProduct(text(c, 0), object(c, 1)); }},
    {"IOSPlya", "buyProducttarnowenaab:arg1:", "v@@",
     [](Invocation& c) { IOSPlya::buyProduct(text(c, 0), object(c, 1)); }},
    {"LineSDKCORE", "logintarnowenaab:", "v@", [](Invocation& c) { LineSDKCORE::login(object(c, 0)); }},
    {"LineSDKCORE", "shareUrltarnowenaab:arg1:", "v@@", [](Invocation& c) { LineSDKCORE::shareUrl(text(c, 0)); }},
    {"LineSDKCORE", "shareImagetarnowenaab:", "v@", [](Invocation& c) { LineSDKCORE::shareImage(text(c, 0)); }},
    {"LineSDKCORE", "linejsomargtarnowenaab:arg1:", "v@@", [](Invocation&) { LineSDKCORE::linejsomarg(); }},
    {"LineSDKCORE", "linejostarnowenaab:arg1:", "v@@", [](Invocation&) { LineSDKCORE::linejos(); }},
    {"wxjoj", "application:didFinishLaunchingWithOptions:", "B@@",
     [](Invocation& c) { answerBool(c, wxjoj::didFinishLaunchingWithOptions()); }},
    {"qqjoj", "application:openURL:options:", "B@@@",
     [](Invocation& c) { answerBool(c, qqjoj::openURL(text(c, 1), OpenURLOptions{})); }},
};

// Size in bytes of a value with this type code, used for the signature's return length. Codes not
// listed count as 8, which covers "@", a pointer on a 64-bit platform. The table returns only "@",
// "v" and "B", giving 8, 0 and 1; a new result type of another size needs its own case.
size_t lengthOf(char code) {
    switch (code) {
        case 'v': return 0;
        case 'B':
        case 'c':
        case 'C': return 1;
        case 's':
        case 'S': return 2;
        case 'i':
        case 'I':
        case 'f': return 4;
        default: return 8;
    }
}

} // namespace

void registerServiceSelectors() {
    engine::platform::ClassRegistry& registry = engine::platform::ClassRegistry::instance();
    // Many rows share a class, so the set reduces them to one entry per name and each factory is
    // set once.
    std::set<std::string> classes;
    for (const SelectorRow& row : kSelectors) {
        engine::platform::MethodSignature signature;
        signature.returnType = std::string(1, row.types[0]);
        signature.returnLength = lengthOf(row.types[0]);
        // The receiver and the selector lead the argument list, and the row's own codes follow.
        // For "vf@@" the return type is "v" with length 0, and the arguments are "@", ":", "f",
        // "@", "@".
        signature.argumentTypes = {"@", ":"};
        for (const char* code = row.types + 1; *code; ++code) signature.argumentTypes.emplace_back(1, *code);
        // Copying the pointer lets the handler capture just the function, not a reference to the
        // loop's row.
        auto* call = row.call;
        registry.addClassMethod(row.className, row.selector, std::move(signature), [call](Invocation& c) { call(c); });
        classes.insert(row.className);
    }
    // Instances can be made (a project file may name the classes); they
    // answer none of the life-cycle calls.
    for (const std::string& name : classes)
        registry.setInstanceFactory(name, [] { return std::make_shared<engine::platform::BridgeInstance>(); });
}
