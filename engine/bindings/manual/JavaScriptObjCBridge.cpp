/*
 * Lets a script call a class method of a registered platform class by name and get the result as a
 * script value. callStaticMethod builds a CallInfo from the first two arguments and runs
 * execute(), which looks the method up, writes the remaining arguments into an Invocation, invokes
 * it and converts what came back. The signature's type codes steer both directions, through
 * setArgument() and returnToSeval(). A step that fails stores a negative code in CallInfo::error
 * and ends the call, and the binding then reports that code and leaves the result undefined.
 */
#include "engine/bindings/manual/JavaScriptObjCBridge.h"

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/foundation/Log.h"
#include "engine/platform/system/ClassRegistry.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

using engine::platform::BridgeObject;
using engine::platform::ClassRegistry;
using engine::platform::Invocation;
using engine::platform::ObjectRef;

namespace {

// The native side of a script bridge object; it holds nothing.
class JavaScriptObjCBridge {};

// Decodes each sequence to its code point, so that overlong forms, surrogates and values above
// 0x10FFFF are refused as well as broken bytes. E2 82 AC gives 0x2, then 0x82, then 0x20AC, which
// is at least 0x800 and passes; C0 80 gives 0, below 0x80, and fails. Empty text passes.
bool isUtf8(const char* text, size_t length) {
    size_t i = 0;
    while (i < length) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte, so text cut off in the middle of a
        // character fails here, before the loop could read past the end.
        if (i + extra >= length) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// A platform string is made from a C string as UTF-8: the text ends at the
// first NUL, and text that is not UTF-8 gives no string.
bool toPlatformString(const std::string& in, std::string* out) {
    const size_t length = std::strlen(in.c_str());
    if (!isUtf8(in.c_str(), length)) return false;
    out->assign(in.c_str(), length);
    return true;
}

bool isNumberCode(const std::string& t) {
    static const char* const kCodes[] = {"i", "q", "s", "I", "Q", "S", "f", "d", "c", "C"};
    for (const char* code : kCodes) {
        if (t == code) return true;
    }
    return false;
}

// The size of T is the number of bytes handed over, so the conversion chosen by the caller has to
// give a type as wide as the slot's type code calls for.
template <class T>
void setScalar(Invocation& inv, size_t index, T v) {
    inv.setArgument(index, &v, sizeof(T));
}

// Writes one script argument into its slot by the parameter's type code.
bool setArgument(Invocation& inv, size_t index, const se::Value& arg) {
    const std::string& t = inv.signature().argumentTypes[index];
    switch (arg.getType()) {
        case se::Value::Type::Number:
            if (t == "i") {
                setScalar(inv, index, arg.toInt32());
            } else if (t == "q") {
                setScalar(inv, index, arg.toLong());
            } else if (t == "s") {
                setScalar(inv, index, arg.toInt16());
            } else if (t == "I") {
                setScalar(inv, index, arg.toUint32());
            } else if (t == "Q") {
                setScalar(inv, index, arg.toUlong());
            } else if (t == "S") {
                setScalar(inv, index, arg.toUint16());
            } else if (t == "f") {
                setScalar(inv, index, arg.toFloat());
            } else if (t == "d") {
                setScalar(inv, index, arg.toNumber());
            } else if (t == "c") {
                setScalar(inv, index, arg.toInt8());
            } else if (t == "C") {
                setScalar(inv, index, arg.toUint8());
            } else if (t == "@") {
                inv.setObjectArgument(index, BridgeObject::number("d", arg.toNumber()));
            } else {
                engine::log("Unsupported argument type: %s", t.c_str());
                return false;
            }
            return true;
        case se::Value::Type::Boolean:
            // A boolean fits a B slot and nothing else, and a B slot refuses a number in turn:
            // passing true for an i parameter fails, as does passing 1 for a B.
            if (t != "B") {
                engine::log("Unsupported argument type: %s", t.c_str());
                return false;
            }
            setScalar(inv, index, static_cast<uint8_t>(arg.toBoolean() ? 1 : 0));
            return true;
        case se::Value::Type::String:
            // Only an object parameter can take a string; any other slot
            // would receive the string's address as a number.
            if (t != "@") {
                engine::log("Unsupported argument type: %s", t.c_str());
                return false;
            }
            inv.setObjectArgument(index, BridgeObject::string(arg.toString()));
            return true;
        case se::Value::Type::Object:
            engine::log("Unsupported argument type, se::Value::Type: %d", static_cast<int>(arg.getType()));
            return false;
        case se::Value::Type::Undefined:
        case se::Value::Type::Null:
            // Left as the invocation made it: zero or nil.
            return true;
    }
    return true;
}

// T has to match the width of the return type; v starts zeroed, so bytes that the invocation does
// not write read as zero.
template <class T>
T returned(const Invocation& inv) {
    T v{};
    inv.getReturnValue(&v, sizeof(T));
    return v;
}

// A nil object becomes undefined, while a string that is not UTF-8 becomes null, so a script can
// tell the two apart. A dictionary and a boxed number with an unlisted type code also give
// undefined.
void objectToSeval(const ObjectRef& obj, se::Value* ret) {
    if (!obj) {
        ret->setUndefined();
        return;
    }
    switch (obj->kind()) {
        case BridgeObject::Kind::Number:
            if (obj->objCType() == "B") {
                ret->setBoolean(obj->boolValue());
            } else if (isNumberCode(obj->objCType())) {
                ret->setNumber(obj->doubleValue());
            } else {
                ret->setUndefined();
            }
            return;
        case BridgeObject::Kind::String: {
            if (isUtf8(obj->text().data(), obj->text().size())) {
                ret->setString(obj->text());
            } else {
                ret->setNull();
            }
            return;
        }
        case BridgeObject::Kind::Dictionary: ret->setUndefined(); return;
        case BridgeObject::Kind::Error:
        case BridgeObject::Kind::Other: ret->setString(obj->text()); return;
    }
}

// Returns false for a type code it has no conversion for. By then the method has already run, so
// the failure that execute() reports for it does not mean that nothing happened.
bool returnToSeval(const Invocation& inv, se::Value* ret) {
    const std::string& r = inv.signature().returnType;
    if (r == "@") {
        objectToSeval(inv.returnObject(), ret);
    } else if (r == "B") {
        ret->setBoolean(returned<uint8_t>(inv) != 0);
    } else if (r == "i") {
        ret->setInt32(returned<int32_t>(inv));
    } else if (r == "q") {
        ret->setLong(returned<int64_t>(inv));
    } else if (r == "s") {
        ret->setInt16(returned<int16_t>(inv));
    } else if (r == "I") {
        ret->setUint32(returned<uint32_t>(inv));
    } else if (r == "Q") {
        ret->setUlong(returned<uint64_t>(inv));
    } else if (r == "S") {
        ret->setUint16(returned<uint16_t>(inv));
    } else if (r == "c") {
        ret->setInt8(returned<int8_t>(inv));
    } else if (r == "C") {
        ret->setUint8(returned<uint8_t>(inv));
    } else if (r == "f") {
        ret->setFloat(returned<float>(inv));
    } else if (r == "d") {
        ret->setNumber(returned<double>(inv));
    } else {
        engine::log("not support return type = %s", r.c_str());
        return false;
    }
    return true;
}

// One call's names and outcome. The names stay as the script gave them, for the error report,
// while execute() works on checked copies. error stays 0 unless execute() returns false.
struct CallInfo {
    int error = 0;
    std::string className;
    std::string methodName;

    CallInfo(std::string cls, std::string method) : className(std::move(cls)), methodName(std::move(method)) {}

    bool execute(const se::ValueArray& args, se::Value& rval);
};

// Sets error on each way out that returns false: -1 for an argument or return type that cannot be
// converted, -2 for a name that is not UTF-8 or a wrong argument count, -3 for an empty or unknown
// selector, -4 for an exception in the method, -5 for an unknown class. The class is checked
// before the selector, so an unknown class gives -5 even with an empty selector.
bool CallInfo::execute(const se::ValueArray& args, se::Value& rval) {
    std::string cls, selector;
    if (!toPlatformString(className, &cls) || !toPlatformString(methodName, &selector)) {
        error = -2;
        return false;
    }
    ClassRegistry& registry = ClassRegistry::instance();
    if (!registry.hasClass(cls)) {
        error = -5;
        return false;
    }
    if (selector.empty()) {
        error = -3;
        return false;
    }
    const ClassRegistry::Method* found = registry.findClassMethod(cls, selector);
    if (found == nullptr) {
        engine::log("%s.%s method isn't found!", cls.c_str(), selector.c_str());
        error = -3;
        return false;
    }
    // A copy, so a method that changes the registry does not pull it away.
    const ClassRegistry::Method method = *found;
    // The signature counts two leading slots before the method's own parameters, and args leads
    // with the class and method names, so the totals compare directly and args[i] belongs to slot
    // i. A method with one parameter has 3 slots and needs 3 script arguments, of which the loop
    // writes only slot 2.
    if (method.signature.numberOfArguments() != args.size()) {
        error = -2;
        return false;
    }

    Invocation invocation(method.signature);
    for (size_t i = 2; i < args.size(); ++i) {
        if (!setArgument(invocation, i, args[i])) {
            error = -1;
            return false;
        }
    }
    method.invoker(invocation);
    if (invocation.raised()) {
        engine::log("EXCEPTION THROW: %s", invocation.exceptionReason().c_str());
        error = -4;
        return false;
    }
    // A return length of 0 means there is nothing to convert: rval keeps what it held and the call
    // succeeds.
    if (method.signature.returnLength != 0 && !returnToSeval(invocation, &rval)) {
        error = -1;
        return false;
    }
    return true;
}

} // namespace

JSB_MODULE_ROWS()
JSB_CLASS(objc, JavaScriptObjCBridge, JavaScriptObjCBridge, "JavaScriptObjCBridge", void)

static bool JavaScriptObjCBridge_finalize(se::State& s) {
    auto* cobj = static_cast<JavaScriptObjCBridge*>(s.nativeThisObject());
    // The pointer leaves the map before the object is freed, so no entry is left pointing at freed
    // memory.
    auto it = se::CtorCreatedNativePtrMap::find(cobj);
    if (it != se::CtorCreatedNativePtrMap::end()) se::CtorCreatedNativePtrMap::erase(it);
    delete cobj;
    return true;
}

static bool JavaScriptObjCBridge_constructor(se::State& s) {
    auto* cobj = new (std::nothrow) JavaScriptObjCBridge();
    if (cobj == nullptr) return false;
    s.thisObject()->setPrivateData(cobj);
    se::CtorCreatedNativePtrMap::emplace(cobj);
    return true;
}
JSB_CUSTOM_CONSTRUCTOR(objc, JavaScriptObjCBridge, JavaScriptObjCBridge_constructor, JavaScriptObjCBridge_finalize)

static bool JavaScriptObjCBridge_callStaticMethod(se::State& s) {
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    // The names are read from args[0] and args[1] below without a test of their own.
    if (argc < 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting >=2", argc);
        return false;
    }
    CallInfo call(args[0].toStringForce(), args[1].toStringForce());
    const bool ok = call.execute(args, s.rval());
    if (!ok) {
        s.rval().setUndefined();
        SE_REPORT_ERROR("call (%s.%s) failed, result code: %d", call.className.c_str(), call.methodName.c_str(),
                        call.error);
    }
    return ok;
}
JSB_METHOD_BODY(objc, JavaScriptObjCBridge, "callStaticMethod", JavaScriptObjCBridge_callStaticMethod)

bool jsb_register_objc_bridge(se::Object* global) {
    jsb_this_module().installClasses(global);
    return true;
}
