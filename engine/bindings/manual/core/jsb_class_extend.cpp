/*
 * Looks up the class and engine.Class.extend from the global object, one property at a time, then
 * stores that function on the class as "extend". Each value must be an object before the next
 * lookup reads from it, and the single write comes last, so a failed lookup changes nothing.
 */
#include "engine/bindings/manual/core/jsb_class_extend.h"

#include "engine/bindings/jswrapper/SeApi.h"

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
