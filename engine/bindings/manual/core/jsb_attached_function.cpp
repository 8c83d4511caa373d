/*
 * Calls script functions from native code and ties such a function's lifetime to an owner object.
 * AttachedFunction links the function to its owner once, at construction, and its copies share one
 * Held that records which link was made. That record decides how detach undoes it, while call
 * passes the owner as this.
 */
#include "engine/bindings/manual/core/jsb_attached_function.h"

namespace jsb {

void setHiddenProperty(se::Object* obj, const char* name, const se::Value& value) {
    se::Value objectClass, define;
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    if (!global->getProperty("Object", &objectClass) || !objectClass.isObject() ||
        !objectClass.toObject()->getProperty("defineProperty", &define) || !define.isObject()) {
        obj->setProperty(name, value);
        return;
    }
    se::ScopedObjectRoot descriptor(se::Object::createPlainObject());
    descriptor->setProperty("value", value);
    // The descriptor leaves out enumerable, which defineProperty takes as false for a new
    // property. Writable and configurable must be set, or a later define of the same name, such as
    // detach storing undefined, would be rejected.
    descriptor->setProperty("writable", se::Value(true));
    descriptor->setProperty("configurable", se::Value(true));
    define.toObject()->call({se::Value(obj), se::Value(name), se::Value(descriptor)}, objectClass.toObject());
}

bool callScriptFunction(se::Object* fn, se::Object* self, const std::function<void(se::ValueArray*)>& build,
                        se::Value* result) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) return false;
    engine->clearException();
    // Opened before build runs, so the handles made for the arguments have a scope to live in.
    se::AutoHandleScope scope;
    se::ValueArray args;
    build(&args);
    if (fn->call(args, self, result)) return true;
    engine->clearException();
    return false;
}

// Only the pointer to hiddenName is stored, so the string must outlive the last copy, as a literal
// does.
AttachedFunction::Held::Held(se::Object* owner_, se::Object* fn_, const char* hiddenName_, bool attached_)
    : owner(owner_), fn(fn_), hiddenName(hiddenName_), attached(attached_) {
    owner->incRef();
    fn->incRef();
}

AttachedFunction::Held::~Held() {
    fn->decRef();
    owner->decRef();
}

AttachedFunction::AttachedFunction(se::Object* owner, se::Object* fn, const char* hiddenName) {
    // attachObject is false when the game defines no "jsb.registerNativeRef".
    const bool attached = owner->attachObject(fn);
    if (!attached) setHiddenProperty(owner, hiddenName, se::Value(fn));
    _held = std::make_shared<Held>(owner, fn, hiddenName, attached);
}

void AttachedFunction::detach() const {
    if (_held->attached) {
        _held->owner->detachObject(_held->fn);
    } else {
        // Overwrites the value and leaves the property in place; the owner then no longer refers
        // to the function through it.
        setHiddenProperty(_held->owner, _held->hiddenName, se::Value::Undefined);
    }
}

void AttachedFunction::call(const se::ValueArray& args) const {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) return;
    if (!_held->fn->call(args, _held->owner)) engine->clearException();
}

} // namespace jsb
