#include "engine/bindings/manual/core/jsb_binding_shape.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace jsb {
namespace detail {

namespace {

// The constructor of the class whose prototype is `proto`, held by
// `holder`, or null.
se::Object* constructorOf(se::Object* proto, se::Value* holder) {
    if (!proto->getProperty("constructor", holder) || !holder->isObject()) return nullptr;
    return holder->toObject();
}

// A class's constants on its constructor, in the rows' order.
void defineConstantsOn(const ClassRows& rows, se::Object* ctor) {
    if (ctor == nullptr) return;
    for (const auto& row : rows.rows)
        if (row.kind == ClassRows::Kind::Constant) ctor->defineProperty(row.name, row.getter, nullptr);
}

// A class of another file: this file's rows go on its prototype, its static
// functions and constants on its constructor.
void addRowsTo(const ClassRows& rows, se::Class* cls) {
    se::Object* proto = cls->getProto();
    if (proto == nullptr) return;
    se::Value holder;
    se::Object* ctor = constructorOf(proto, &holder);
    for (const auto& row : rows.rows) {
        switch (row.kind) {
            case ClassRows::Kind::Method: proto->defineFunction(row.name, row.entry); break;
            case ClassRows::Kind::Property: proto->defineProperty(row.name, row.getter, row.setter); break;
            case ClassRows::Kind::Constant: proto->defineProperty(row.name, row.getter, nullptr); break;
            case ClassRows::Kind::Static:
                if (ctor != nullptr) ctor->defineFunction(row.name, row.entry);
                break;
        }
    }
    defineConstantsOn(rows, ctor);
}

} // namespace

void installClass(ClassRows& rows, se::Object* ns) {
    se::Class* parent = rows.parentClass != nullptr ? rows.parentClass() : nullptr;
    se::Class* cls =
        se::Class::create(rows.scriptName, ns, parent != nullptr ? parent->getProto() : nullptr, rows.ctor);
    if (cls == nullptr) return;
    for (const auto& row : rows.rows) {
        switch (row.kind) {
            case ClassRows::Kind::Method: cls->defineFunction(row.name, row.entry); break;
            case ClassRows::Kind::Static: cls->defineStaticFunction(row.name, row.entry); break;
            case ClassRows::Kind::Property:
            case ClassRows::Kind::Constant: break;
        }
    }
    // V8 gives a template's accessors to its objects last defined first:
    // defined backwards, scripts see them in the rows' order.
    for (auto row = rows.rows.rbegin(); row != rows.rows.rend(); ++row) {
        if (row->kind == ClassRows::Kind::Property || row->kind == ClassRows::Kind::Constant)
            cls->defineProperty(row->name, row->getter, row->setter);
    }
    if (rows.finalizer != nullptr) cls->defineFinalizeFunction(rows.finalizer);
    cls->setRuntimeOwned(rows.owner == Owner::Runtime);
    cls->install();
    const bool hasConstants = std::any_of(rows.rows.begin(), rows.rows.end(), [](const ClassRows::Row& row) {
        return row.kind == ClassRows::Kind::Constant;
    });
    if (se::Object* proto = cls->getProto(); hasConstants && proto != nullptr) {
        se::Value holder;
        defineConstantsOn(rows, constructorOf(proto, &holder));
    }
    rows.enter(cls);
    rows.installed = cls;
    if (rows.afterInstall != nullptr) rows.afterInstall();
    se::ScriptEngine::getInstance()->clearException();
}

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

} // namespace detail

void Module::installClasses(se::Object* ns) const {
    for (detail::ClassRows* rows : _classes) {
        if (rows->registration != nullptr) {
            rows->registration(ns);
        } else if (se::Class* cls = rows->registeredClass()) {
            detail::addRowsTo(*rows, cls);
        }
    }
}

void Module::defineFunctions(const char* target, se::Object* obj) const {
    for (const auto& row : _functions) {
        if (std::strcmp(row.target, target) != 0) continue;
        if (row.getter != nullptr) {
            obj->defineProperty(row.name, row.getter, row.setter);
        } else {
            obj->defineFunction(row.name, row.entry);
        }
    }
}

void unbindScriptObject(void* native) {
    auto bound = se::NativePtrToObjectMap::find(native);
    if (bound == se::NativePtrToObjectMap::end()) return;
    se::Object* stale = bound->second;
    stale->clearPrivateData();
    stale->decRef();
}

namespace {

void releaseNow(se::Object* obj) {
    se::AutoHandleScope scope;
    se::ScriptEngine::getInstance()->clearException();
    obj->clearPrivateData(false);
    obj->unroot();
    obj->decRef();
}

// Script objects of runtime objects freed inside a collector's finalizer.
struct PendingReleases final : se::StartState::Piece {
    std::vector<se::Object*> objects;
    void releaseScriptValues() override { releaseAll(); }
    void releaseAll() {
        std::vector<se::Object*> due;
        due.swap(objects);
        for (se::Object* obj : due) releaseNow(obj);
    }
};

} // namespace

void releaseRuntimeObject(void* native, void (*beforeRelease)(se::Object* obj, void* native)) {
    auto bound = se::NativePtrToObjectMap::find(native);
    if (bound == se::NativePtrToObjectMap::end()) return;
    se::Object* obj = bound->second;
    se::NativePtrToObjectMap::erase(bound);
    // The slot goes with the native object (or stays in the pool with it).
    obj->unlinkSlot();
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() || engine->isInCleanup()) return;
    if (beforeRelease != nullptr) beforeRelease(obj, native);
    if (!engine->isGarbageCollecting()) {
        releaseNow(obj);
        return;
    }
    // Its pointer stays in the script object until the drain: nothing may
    // take it from there meanwhile.
    obj->markNativeGone();
    auto* pending = se::StartState::piece<PendingReleases>();
    if (pending == nullptr) return;
    pending->objects.push_back(obj);
    // The task finds whatever is due then: it holds no object that the
    // clean-up may have released before the drain.
    CleanupTask::pushTaskToAutoReleasePool([] {
        if (auto* due = se::StartState::piece<PendingReleases>()) due->releaseAll();
    });
}

} // namespace jsb
