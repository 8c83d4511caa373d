/*
 * Turns the rows a module has collected into script classes and functions. Module::installClasses
 * walks the class rows: those with a script name create and install a class, while the rest extend
 * the prototype of a class already registered. The rows are read at that moment, so addAccessor
 * has to run before it to have an effect. Free functions are defined separately, per target
 * object, and unbindScriptObject cuts the tie between a native pointer and its script object.
 */
#include "engine/bindings/manual/jsb_binding_shape.h"

#include <cstring>

namespace jsb {

namespace {

// A class of another file: this file's rows go on its prototype.
void addRowsTo(const ClassRows& rows, se::Class* cls) {
    se::Object* proto = cls->getProto();
    // Without a prototype the rows are dropped silently.
    if (proto == nullptr) return;
    for (const auto& row : rows.rows) {
        switch (row.kind) {
            case ClassRows::Kind::Method: proto->defineFunction(row.name, row.entry); break;
            case ClassRows::Kind::Property: proto->defineProperty(row.name, row.getter, row.setter); break;
            case ClassRows::Kind::Static: break; // only the installing file has the constructor's functions
        }
    }
}

} // namespace

void installClass(ClassRows& rows, se::Object* ns) {
    // The parent is asked for at install time, so it has to be available by then for the class to
    // inherit its prototype.
    se::Class* parent = rows.parentClass != nullptr ? rows.parentClass() : nullptr;
    se::Class* cls =
        se::Class::create(rows.scriptName, ns, parent != nullptr ? parent->getProto() : nullptr, rows.ctor);
    if (cls == nullptr) return;
    for (const auto& row : rows.rows) {
        switch (row.kind) {
            case ClassRows::Kind::Method: cls->defineFunction(row.name, row.entry); break;
            case ClassRows::Kind::Static: cls->defineStaticFunction(row.name, row.entry); break;
            case ClassRows::Kind::Property: break;
        }
    }
    // V8 gives a template's accessors to its objects last defined first:
    // defined backwards, scripts see them in the rows' order.
    for (auto row = rows.rows.rbegin(); row != rows.rows.rend(); ++row) {
        if (row->kind == ClassRows::Kind::Property) cls->defineProperty(row->name, row->getter, row->setter);
    }
    if (rows.finalizer != nullptr) cls->defineFinalizeFunction(rows.finalizer);
    cls->install();
    // The class is entered and stored before afterInstall runs, so that hook can already find it
    // both ways.
    rows.enter(cls);
    rows.installed = cls;
    if (rows.afterInstall != nullptr) rows.afterInstall();
    se::ScriptEngine::getInstance()->clearException();
}

void Module::installClasses(se::Object* ns) const {
    for (ClassRows* rows : _classes) {
        if (rows->scriptName != nullptr) {
            installClass(*rows, ns);
        } else if (se::Class* cls = rows->registeredClass()) {
            addRowsTo(*rows, cls);
        }
    }
}

void Module::defineFunctions(const char* target, se::Object* obj) const {
    for (const auto& row : _functions) {
        // Targets are compared by text, so one list of rows can serve several objects; a target
        // with no rows defines nothing.
        if (std::strcmp(row.target, target) == 0) obj->defineFunction(row.name, row.entry);
    }
}

void unbindScriptObject(void* native) {
    auto bound = se::NativePtrToObjectMap::find(native);
    if (bound == se::NativePtrToObjectMap::end()) return;
    // The object is taken out of the map entry first, so the entry is not read again once the
    // private data is cleared. decRef comes last because it may free the object.
    se::Object* stale = bound->second;
    stale->clearPrivateData();
    stale->decRef();
}

// Getter and setter may arrive in separate calls: a getter for "width" followed by a setter for
// "width" gives one row holding both. A null argument leaves the stored accessor as it was.
void addAccessor(ClassRows& cls, const char* name, v8::AccessorNameGetterCallback getter,
                 v8::AccessorNameSetterCallback setter) {
    for (auto& row : cls.rows) {
        if (row.kind == ClassRows::Kind::Property && std::strcmp(row.name, name) == 0) {
            if (getter != nullptr) row.getter = getter;
            if (setter != nullptr) row.setter = setter;
            return;
        }
    }
    cls.rows.push_back({ClassRows::Kind::Property, name, nullptr, getter, setter});
}

} // namespace jsb
