#pragma once

#include "engine/bindings/jswrapper/Object.h"

namespace se {

// Keeps one object rooted for a native scope; takes over the caller's
// reference and gives it up at the end.
class ScopedObjectRoot final {
public:
    explicit ScopedObjectRoot(Object* obj) : _obj(obj) {
        if (_obj != nullptr) _obj->root();
    }
    ~ScopedObjectRoot() {
        if (_obj != nullptr) {
            _obj->unroot();
            _obj->decRef();
        }
    }
    Object* operator->() const { return _obj; }
    Object* get() const { return _obj; }
    explicit operator bool() const { return _obj != nullptr; }

private:
    ScopedObjectRoot(const ScopedObjectRoot&) = delete;
    ScopedObjectRoot& operator=(const ScopedObjectRoot&) = delete;
    Object* _obj;
};

// A handle scope of the script engine for native code that makes or reads
// script values outside a binding call.
class AutoHandleScope final {
public:
    AutoHandleScope();
    ~AutoHandleScope() = default;

private:
    AutoHandleScope(const AutoHandleScope&) = delete;
    AutoHandleScope& operator=(const AutoHandleScope&) = delete;
    v8::HandleScope _scope;
};

} // namespace se
