#pragma once

// The bound-class registry, deferred clean-up, and the conversions between
// native pointers and script values that every binding uses.
#include "engine/bindings/jswrapper/Class.h"
#include "engine/bindings/jswrapper/HandleObject.h"
#include "engine/bindings/jswrapper/MappingUtils.h"
#include "engine/bindings/jswrapper/Object.h"
#include "engine/bindings/jswrapper/Value.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/ScriptSlot.h"

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace spine {
template <typename T>
class Vector;
}

// Script class by the run-time type name of the native type it binds.
class JSBClassRegistry final {
public:
    using Map = std::unordered_map<std::string, se::Class*>;

    static bool init();
    static void destroy();

    template <typename T>
    static void emplace(se::Class* cls) {
        if (s_map != nullptr && s_map->emplace(typeid(T).name(), cls).second) ++s_generation;
    }

    // The class of the object's dynamic type when registered, else of T.
    template <typename T>
    static se::Class* findClass(const T* nativeObj) {
        if (s_map == nullptr) return nullptr;
        if constexpr (std::is_polymorphic<T>::value) {
            auto it = s_map->find(typeid(*nativeObj).name());
            if (it != s_map->end()) return it->second;
        }
        return classOf<T>();
    }

    // The class registered for T itself, cached until the registry changes.
    template <typename T>
    SE_ENTRY_INLINE static se::Class* classOf() {
        static uint32_t cachedGeneration = 0;
        static se::Class* cached = nullptr;
        if (cachedGeneration != s_generation) {
            cached = nullptr;
            if (s_map != nullptr) {
                auto it = s_map->find(typeid(T).name());
                if (it != s_map->end()) cached = it->second;
            }
            cachedGeneration = s_generation;
        }
        return cached;
    }

private:
    static Map* s_map;
    static uint32_t s_generation;
};

// Runs its callback when the autorelease pool releases it, at the next drain.
class CleanupTask final : public engine::Ref {
public:
    static void pushTaskToAutoReleasePool(const std::function<void()>& cb);
    ~CleanupTask() override;

private:
    CleanupTask() = default;
    std::function<void()> _cb;
};

namespace se {
namespace internal {
// True when objClass is expected or derives from it, or either is unknown.
bool classMatches(Class* objClass, Class* expected);

template <typename T>
constexpr bool kHasScriptSlot = std::is_base_of<engine::HasScriptSlot, T>::value;

// Null for a null pointer, or the script object already bound to it; false
// when neither, and the caller makes the object. An object with a slot is
// answered by its slot alone.
template <typename T>
bool boundValueOf(T* v, Value* ret, bool* isReturnCachedValue) {
    if (v == nullptr) {
        ret->setNull();
        return true;
    }
    Object* bound = nullptr;
    if constexpr (kHasScriptSlot<T>) {
        bound = static_cast<Object*>(v->scriptSlot().get());
    } else {
        auto it = NativePtrToObjectMap::find(const_cast<void*>(static_cast<const void*>(v)));
        if (it != NativePtrToObjectMap::end()) bound = it->second;
    }
    if (isReturnCachedValue != nullptr) *isReturnCachedValue = bound != nullptr;
    if (bound == nullptr) return false;
    ret->setObject(bound);
    return true;
}

// Binds `v` to `obj`, in v's slot too when it has one.
template <typename T>
void bindNative(Object* obj, T* v) {
    if constexpr (kHasScriptSlot<T>) {
        obj->setPrivateData(v, &v->scriptSlot());
    } else {
        obj->setPrivateData(v);
    }
}

// A new script object of `cls` for `v`, rooted while bound when `rooted`.
template <typename T>
void wrapNew(T* v, Class* cls, bool rooted, Value* ret) {
    Object* obj = Object::createObjectWithClass(cls);
    if (rooted) {
        obj->root();
        bindNative(obj, v);
        ret->setObject(obj);
        return;
    }
    ret->setObject(obj, true);
    // The creation reference becomes the pointer map's.
    bindNative(obj, v);
    if constexpr (std::is_base_of<engine::Ref, T>::value) v->retain();
}
} // namespace internal
} // namespace se

template <typename T>
bool native_ptr_to_seval(T* v, se::Class* cls, se::Value* ret, bool* isReturnCachedValue = nullptr) {
    if (se::internal::boundValueOf(v, ret, isReturnCachedValue)) return true;
    if (cls == nullptr) {
        ret->setUndefined();
        return false;
    }
    se::internal::wrapNew(v, cls, false, ret);
    return true;
}

template <typename T>
bool native_ptr_to_seval(T* v, se::Value* ret, bool* isReturnCachedValue = nullptr) {
    se::Class* cls = v != nullptr ? JSBClassRegistry::findClass(v) : nullptr;
    return native_ptr_to_seval(v, cls, ret, isReturnCachedValue);
}

// For objects whose script side must live as long as the native object: the
// root is taken away by the native object's destruction listener.
template <typename T>
bool native_ptr_to_rooted_seval(T* v, se::Value* ret, bool* isReturnCachedValue = nullptr) {
    if (se::internal::boundValueOf(v, ret, isReturnCachedValue)) return true;
    se::Class* cls = JSBClassRegistry::findClass(v);
    if (cls == nullptr) {
        ret->setUndefined();
        return false;
    }
    se::internal::wrapNew(v, cls, true, ret);
    return true;
}

// As the object's script class says: rooted while bound when the runtime
// owns the class's objects (se::Class::isRuntimeOwned), else as
// native_ptr_to_seval.
template <typename T>
bool native_ptr_to_owned_seval(T* v, se::Value* ret) {
    if (se::internal::boundValueOf(v, ret, nullptr)) return true;
    se::Class* cls = JSBClassRegistry::findClass(v);
    if (cls == nullptr) {
        ret->setUndefined();
        return false;
    }
    se::internal::wrapNew(v, cls, cls->isRuntimeOwned(), ret);
    return true;
}

// T is a pointer type. A bound object of a class unrelated to T's class is
// refused rather than cast.
template <typename T>
bool seval_to_native_ptr(const se::Value& v, T* ret) {
    static_assert(std::is_pointer<T>::value, "seval_to_native_ptr reads into a pointer");
    using Native = std::remove_cv_t<std::remove_pointer_t<T>>;
    *ret = nullptr;
    if (v.isObject()) {
        se::Object* obj = v.toObject();
        void* ptr = obj->getPrivateData();
        if (ptr == nullptr) return false;
        if constexpr (!std::is_void<Native>::value) {
            if (!se::internal::classMatches(obj->_getClass(), JSBClassRegistry::classOf<Native>())) return false;
        }
        *ret = static_cast<T>(ptr);
        return true;
    }
    return v.isNullOrUndefined();
}

// Gives `ret` the array of `length` elements fill makes (see
// se::Object::createArrayObject), or undefined and false.
template <typename Fill>
bool elements_to_seval(size_t length, se::Value* ret, Fill&& fill) {
    se::Object* arr = se::Object::createArrayObject(length, std::forward<Fill>(fill));
    if (arr == nullptr) {
        ret->setUndefined();
        return false;
    }
    ret->setObject(arr);
    arr->decRef();
    return true;
}

template <typename T>
bool spine_Vector_T_ptr_to_seval(const spine::Vector<T*>& v, se::Value* ret) {
    spine::Vector<T*> snapshot(v);
    return elements_to_seval(snapshot.size(), ret, [&snapshot](uint32_t i, se::Value* element) {
        return native_ptr_to_rooted_seval<T>(snapshot[i], element);
    });
}

template <typename T>
bool spine_Vector_T_to_seval(const spine::Vector<T>& v, se::Value* ret) {
    spine::Vector<T> snapshot(v);
    return elements_to_seval(snapshot.size(), ret, [&snapshot](uint32_t i, se::Value* element) {
        element->setNumber(static_cast<double>(snapshot[i]));
        return true;
    });
}

template <typename T>
bool seval_to_spine_Vector_T_ptr(const se::Value& v, spine::Vector<T*>* ret) {
    uint32_t length = 0;
    if (!v.isObject() || !v.toObject()->getArrayLength(&length)) {
        ret->clear();
        return false;
    }
    se::Object* arr = v.toObject();
    se::Value element;
    T* native = nullptr;
    // Only bound objects of T's class (or a subclass): a plain object or one
    // of another class would put a wrong pointer into the runtime.
    for (uint32_t i = 0; i < length; ++i) {
        if (!arr->getArrayElement(i, &element) || !element.isObject() || !seval_to_native_ptr(element, &native)) {
            ret->clear();
            return false;
        }
        ret->add(native);
    }
    return true;
}
