// Bindings written the way generated bindings are, for the script-level tests.
#include "TestBindings.h"

#include "TestSupport.h"

namespace setest {

// Constructors raise these counts and destructors lower them, so zero means nothing is alive. A
// SubSprite counts in Sprite::liveCount.
int Counter::liveCount = 0;
int Sprite::liveCount = 0;
// Null until registerTestBindings fills them in; create needs counterClass set before a script
// calls it.
se::Class* counterClass = nullptr;
se::Class* spriteClass = nullptr;
se::Class* subSpriteClass = nullptr;

// Built on first use and kept until the process ends, so values carry over between tests unless a
// caller resets them.
Observed& observed() {
    static Observed o;
    return o;
}

namespace {
// Strict check without coercion: the string "5" is refused, and *out keeps its old value on
// failure.
bool seval_to_number(const se::Value& v, double* out) {
    if (!v.isNumber()) return false;
    *out = v.toNumber();
    return true;
}
} // namespace

static bool js_test_Counter_finalize(se::State& s) {
    observed().finalized++;
    observed().collectingInFinalizer = se::ScriptEngine::getInstance()->isGarbageCollecting();
    auto it = se::CtorCreatedNativePtrMap::find(s.nativeThisObject());
    // Only pointers registered by the constructor or by create are deleted here. The entry goes
    // first, so a later Counter at the same address can't be taken for this one.
    if (it != se::CtorCreatedNativePtrMap::end()) {
        se::CtorCreatedNativePtrMap::erase(it);
        delete static_cast<Counter*>(s.nativeThisObject());
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_test_Counter_finalize)

static bool js_test_Counter_constructor(se::State& s) {
    auto* cobj = new (std::nothrow) Counter();
    // A missing or non-number argument leaves value at 0: new Counter(5) starts at 5, new
    // Counter("5") at 0.
    if (!s.args().empty() && s.args()[0].isNumber()) cobj->value = s.args()[0].toNumber();
    s.thisObject()->setPrivateData(cobj);
    // Marks the Counter as owned by its script object; without the entry the finalizer would skip
    // the delete.
    se::CtorCreatedNativePtrMap::emplace(cobj);
    return true;
}
SE_BIND_CTOR(js_test_Counter_constructor, counterClass, js_test_Counter_finalize)

// Method of one parameter, in the shape of a generated body.
const int kAddPreconditionLine = __LINE__ + 3;
static bool js_test_Counter_add(se::State& s) {
    auto* cobj = static_cast<Counter*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_Counter_add : Invalid Native Object");
    // The offset in kAddPreconditionLine spans the lines down to the check above, so adding or
    // removing one there means adjusting it.
    const auto& args = s.args();
    size_t argc = args.size();
    bool ok = true;
    if (argc == 1) {
        double arg0 = 0;
        ok &= seval_to_number(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_test_Counter_add : Error processing arguments");
        // Reached only after conversion succeeded, so a bad argument leaves value alone. With
        // value 2, add(3) stores and returns 5.
        cobj->value += arg0;
        s.rval().setNumber(cobj->value);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
const int kAddCountLine = __LINE__ - 3;
// kAddEntryLine points back at this macro, so the two must stay adjacent; the other entry
// constants work the same way.
SE_BIND_FUNC(js_test_Counter_add)
const int kAddEntryLine = __LINE__ - 1;

// Two overloads: (number) and (string, number).
const int kSetOverloadLine = __LINE__ + 28;
static bool js_test_Counter_set(se::State& s) {
    auto* cobj = static_cast<Counter*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_Counter_set : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    bool ok = true;
    do {
        if (argc == 1) {
            double arg0 = 0;
            ok = seval_to_number(args[0], &arg0);
            if (!ok) break;
            cobj->value = arg0;
            cobj->lastOverload = 1;
            return true;
        }
    } while (false);
    do {
        if (argc == 2) {
            if (!args[0].isString()) break;
            double arg1 = 0;
            if (!seval_to_number(args[1], &arg1)) break;
            cobj->label = args[0].toString();
            cobj->value = arg1;
            cobj->lastOverload = 2;
            return true;
        }
    } while (false);
    SE_REPORT_ERROR("wrong number of arguments: %d", (int)argc);
    // In each do/while block, break gives up that overload and falls through to the next. Type
    // mismatches therefore reach this report too: set("a") fails conversion, skips the
    // two-argument block and reports a count of 1. Fields are assigned only once an overload's
    // arguments have all passed, so a failed call changes nothing. The offset in kSetOverloadLine
    // covers the whole body down to the report.
    return false;
}
SE_BIND_FUNC(js_test_Counter_set)

static bool js_test_Counter_get_value(se::State& s) {
    auto* cobj = static_cast<Counter*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_Counter_get_value : Invalid Native Object");
    s.rval().setNumber(cobj->value);
    return true;
}
SE_BIND_PROP_GET(js_test_Counter_get_value)

const int kValueSetterLine = __LINE__ + 6;
static bool js_test_Counter_set_value(se::State& s) {
    auto* cobj = static_cast<Counter*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_Counter_set_value : Invalid Native Object");
    double arg0 = 0;
    bool ok = seval_to_number(s.args()[0], &arg0);
    SE_PRECONDITION2(ok, false, "js_test_Counter_set_value : Error processing new value");
    cobj->value = arg0;
    return true;
}
SE_BIND_PROP_SET(js_test_Counter_set_value)
const int kValueSetterEntryLine = __LINE__ - 1;

// The offset must land on the conversion check, so lines added before it inside the function need
// a matching change here.
const int kTakeSpriteConvertLine = __LINE__ + 9;
static bool js_test_Counter_takeSprite(se::State& s) {
    auto* cobj = static_cast<Counter*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_Counter_takeSprite : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        Sprite* arg0 = nullptr;
        bool ok = seval_to_native_ptr(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_test_Counter_takeSprite : Error processing arguments");
        // A conversion may succeed with a null pointer, which gives "null". Since kind() is
        // virtual, a SubSprite passed here gives "SubSprite".
        s.rval().setString(arg0 != nullptr ? arg0->kind() : "null");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_test_Counter_takeSprite)
const int kTakeSpriteEntryLine = __LINE__ - 1;

// Reports the root count of its object argument while the call runs.
static bool js_test_Counter_inspect(se::State& s) {
    // Without an object as first argument, the previously recorded count stays in place.
    if (!s.args().empty() && s.args()[0].isObject()) {
        observed().argRootCountDuringCall = s.args()[0].toObject()->getRootCount();
    }
    return true;
}
SE_BIND_FUNC(js_test_Counter_inspect)

static bool js_test_Counter_create(se::State& s) {
    observed().staticSawNullThis = s.nativeThisObject() == nullptr;
    auto* cobj = new (std::nothrow) Counter();
    // Attaches and registers the Counter as the constructor binding does, so the same finalizer
    // frees it.
    se::Object* obj = se::Object::createObjectWithClass(counterClass);
    obj->setPrivateData(cobj);
    se::CtorCreatedNativePtrMap::emplace(cobj);
    s.rval().setObject(obj);
    return true;
}
SE_BIND_FUNC(js_test_Counter_create)

static bool js_test_Sprite_finalize(se::State& s) {
    // Drops one reference instead of deleting, so native holders can outlive the script object.
    static_cast<Sprite*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_test_Sprite_finalize)

static bool js_test_Sprite_kind(se::State& s) {
    auto* cobj = static_cast<Sprite*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_Sprite_kind : Invalid Native Object");
    s.rval().setString(cobj->kind());
    return true;
}
SE_BIND_FUNC(js_test_Sprite_kind)

// Hands a native SubSprite to scripts through the base-class conversion.
static bool js_test_makeSubSprite(se::State& s) {
    Sprite* sprite = new SubSprite();
    // The order matters: releasing before the conversion would give up the creation reference
    // while the sprite is still needed. The release also runs when conversion fails.
    bool ok = native_ptr_to_seval<Sprite>(sprite, &s.rval());
    sprite->release(); // the script object holds its own reference
    return ok;
}
SE_BIND_FUNC(js_test_makeSubSprite)

static bool js_test_failing(se::State& s) {
    // Set before failing, so a test can see whether the result of a failed call reaches the
    // script.
    s.rval().setNumber(7);
    return false;
}
SE_BIND_FUNC(js_test_failing)

// echo(fn, x): calls fn(), which may call echo again, then gives back its own
// x as it reads it after the call.
static bool js_test_echo(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 2 || !args[0].isObject()) return false;
    if (!args[0].toObject()->call(se::EmptyValueArray, nullptr)) return false;
    // args is a reference, so this read would expose a nested call that overwrote the outer
    // arguments: in echo(f, 1), where f calls echo(g, 2), the outer result should still be 1.
    s.rval() = args[1];
    return true;
}
SE_BIND_FUNC(js_test_echo)

bool registerTestBindings(se::Object* global) {
    se::Value nsVal;
    if (!global->getProperty("test", &nsVal)) {
        // The scoped root protects the new object until global's "test" property holds it.
        se::ScopedObjectRoot ns(se::Object::createPlainObject());
        nsVal.setObject(ns.get());
        global->setProperty("test", nsVal);
    }
    se::Object* ns = nsVal.toObject();

    se::Class* cls = se::Class::create("Counter", ns, nullptr, _SE(js_test_Counter_constructor));
    cls->defineProperty("value", _SE(js_test_Counter_get_value), _SE(js_test_Counter_set_value));
    cls->defineFunction("add", _SE(js_test_Counter_add));
    cls->defineFunction("set", _SE(js_test_Counter_set));
    cls->defineFunction("takeSprite", _SE(js_test_Counter_takeSprite));
    cls->defineFunction("inspect", _SE(js_test_Counter_inspect));
    // Exposes the constructor as a method too, attaching a new Counter to the object it is called
    // on.
    cls->defineFunction("ctor", _SE(js_test_Counter_constructor));
    cls->defineStaticFunction("create", _SE(js_test_Counter_create));
    cls->defineFinalizeFunction(_SE(js_test_Counter_finalize));
    cls->install();
    JSBClassRegistry::emplace<Counter>(cls);
    counterClass = cls;
    se::ScriptEngine::getInstance()->clearException();

    // No constructor is bound, so scripts receive sprites from native code such as makeSubSprite.
    cls = se::Class::create("Sprite", ns, nullptr, nullptr);
    cls->defineFunction("kind", _SE(js_test_Sprite_kind));
    cls->defineFinalizeFunction(_SE(js_test_Sprite_finalize));
    cls->install();
    JSBClassRegistry::emplace<Sprite>(cls);
    spriteClass = cls;

    // Sprite must be set up first because its prototype becomes the parent here. That is how
    // SubSprite objects find kind without defining it.
    cls = se::Class::create("SubSprite", ns, spriteClass->getProto(), nullptr);
    cls->defineFinalizeFunction(_SE(js_test_Sprite_finalize));
    cls->install();
    JSBClassRegistry::emplace<SubSprite>(cls);
    subSpriteClass = cls;

    ns->defineFunction("makeSubSprite", _SE(js_test_makeSubSprite));
    ns->defineFunction("failing", _SE(js_test_failing));
    ns->defineFunction("echo", _SE(js_test_echo));
    return true;
}

} // namespace setest
