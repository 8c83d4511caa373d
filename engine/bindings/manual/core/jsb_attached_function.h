#pragma once
// Script functions that native code keeps on behalf of a script object.
#include "engine/bindings/jswrapper/SeApi.h"

#include <functional>
#include <memory>

namespace jsb {

// Sets a property that scripts do not enumerate (Object.defineProperty), or
// a plain one when that function is missing.
void setHiddenProperty(se::Object* obj, const char* name, const se::Value& value);

// Calls `fn` with `self` as this when the engine still runs: a pending
// exception is cleared first, `build` makes the arguments inside the call's
// handle scope, and a failed call's exception is cleared. False when the
// engine is gone or the call failed.
bool callScriptFunction(se::Object* fn, se::Object* self, const std::function<void(se::ValueArray*)>& build,
                        se::Value* result = nullptr);

// A function kept for its owner object: attached to the owner through
// "jsb.registerNativeRef", or, when the scripts define none, held in the
// owner's hidden property `hiddenName`; so it lives as long as the owner and
// neither is rooted (a root would keep a closure over the owner alive for
// good). Copies share one counted reference to each object.
class AttachedFunction {
public:
    AttachedFunction(se::Object* owner, se::Object* fn, const char* hiddenName);

    se::Object* owner() const { return _held->owner; }
    se::Object* function() const { return _held->fn; }
    // Undoes the attachment; the references go with the last copy.
    void detach() const;
    // Calls the function with the owner as this, when the engine still runs;
    // a failed call has been reported by the call itself.
    void call(const se::ValueArray& args) const;

private:
    struct Held {
        Held(se::Object* owner_, se::Object* fn_, const char* hiddenName_, bool attached_);
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        se::Object* owner;
        se::Object* fn;
        const char* hiddenName;
        bool attached;
    };
    std::shared_ptr<Held> _held;
};

} // namespace jsb
