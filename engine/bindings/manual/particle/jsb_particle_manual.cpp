// The particle simulator binding's hand-written pieces: script functions as
// the simulator's finished and stop callbacks, and its "extend".
#include "engine/bindings/manual/particle/jsb_particle_manual.h"

#include "engine/bindings/manual/core/jsb_attached_function.h"
#include "engine/bindings/manual/core/jsb_class_extend.h"

#include <functional>

using engine::ParticleSimulator;

namespace {

// The native callback a script function becomes: called with the
// simulator's script object as `this`; kept for that object (see
// AttachedFunction) until it is replaced or removed.
class ScriptCallback {
public:
    explicit ScriptCallback(const jsb::AttachedFunction& fn) : _fn(fn) {}
    void operator()() const {
        se::AutoHandleScope scope;
        _fn.call(se::EmptyValueArray);
    }
    void detach() const { _fn.detach(); }

private:
    jsb::AttachedFunction _fn;
};

using Callback = std::function<void()>;

// Where the functions live when the game gives no "jsb.registerNativeRef".
const char* const kFinishedProperty = "__finishedCallback";
const char* const kStopProperty = "__stopCallback";

template <const Callback& (ParticleSimulator::*Get)() const, void (ParticleSimulator::*Set)(const Callback&),
          const char* const* Hidden>
void setScriptCallback(ParticleSimulator* simulator, const jsb::ScriptFunction& arg) {
    if (const ScriptCallback* old = (simulator->*Get)().template target<ScriptCallback>()) old->detach();
    se::Object* self = jsb::scriptObjectOf(simulator);
    if (arg.fn == nullptr || self == nullptr) {
        (simulator->*Set)(nullptr);
        return;
    }
    (simulator->*Set)(ScriptCallback(jsb::AttachedFunction(self, arg.fn, *Hidden)));
}

} // namespace

void jsb::particle::setFinishedCallback(ParticleSimulator* simulator, const ScriptFunction& arg) {
    setScriptCallback<&ParticleSimulator::getFinishedCallback, &ParticleSimulator::setFinishedCallback,
                      &kFinishedProperty>(simulator, arg);
}

void jsb::particle::setStopCallback(ParticleSimulator* simulator, const ScriptFunction& arg) {
    setScriptCallback<&ParticleSimulator::getStopCallback, &ParticleSimulator::setStopCallback, &kStopProperty>(
        simulator, arg);
}

void jsb::particle::extendParticleSimulator() { jsb_set_extend_property("middleware", "ParticleSimulator"); }
