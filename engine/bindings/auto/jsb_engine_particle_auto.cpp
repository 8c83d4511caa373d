// The particle simulator's script class, one row per binding (see
// engine/bindings/manual/core/jsb_binding_shape.h for the shape every row gets).
#include "engine/bindings/auto/jsb_engine_particle_auto.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_conversions_math.h"
#include "engine/bindings/manual/particle/jsb_particle_manual.h"
#include "engine/particle/ParticleSimulator.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/NodeProxy.h"

#include <vector>

using engine::ParticleSimulator;

namespace {

// Accessors of the scalar settings, which are plain fields.
template <typename T, T ParticleSimulator::*Field>
T readSetting(ParticleSimulator* simulator) {
    // The field is a template argument, so every setting gets a function of its own with a plain
    // signature that a property row can take. For example, readSetting with float and the field
    // life returns simulator->life. T must be the exact declared type of the field, because a
    // member pointer to another type does not convert: a row that says float for an int32_t field
    // fails to compile. The pointer is used without a test, so the caller must pass a live
    // simulator.
    return simulator->*Field;
}

// Counterpart of readSetting; the setting macro below pairs the two, so that its row for float and
// life yields the property "life" with get_life and set_life. The macro keeps each accessor in
// parentheses because the comma between the template arguments would otherwise split it into two
// macro arguments.
template <typename T, T ParticleSimulator::*Field>
void writeSetting(ParticleSimulator* simulator, T value) {
    // A bare store: no clamping, no range check and no signal to the simulator. A negative life or
    // a mode number outside the expected set lands in the field as given, so code that reads these
    // fields has to cope with such values.
    simulator->*Field = value;
}

// The count is 64-bit inside and read back as its low 32 bits; a negative
// value becomes a limit too large to reach.
uint32_t readTotalParticles(ParticleSimulator* simulator) { return static_cast<uint32_t>(simulator->totalParticles); }

// Has its own row instead of the setting macro because reading and writing use different types:
// int64_t comes in, uint32_t goes out. The two agree for 0 to 4294967295. Writing 4294967301
// stores that full number, yet reading it back gives 5.
void writeTotalParticles(ParticleSimulator* simulator, int64_t value) {
    // The cast wraps modulo 2 to the 64th, which the language defines for unsigned types. So -1 is
    // stored as 18446744073709551615 and reads back as 4294967295, while 0 stays 0 and is a real
    // limit of none.
    simulator->totalParticles = static_cast<uint64_t>(value);
}

} // namespace

// The converter rows name the function that turns a script value into each argument type. Keep
// them ahead of the class rows, so that the conversion is already known where a binding with such
// a parameter is expanded. A member with a new parameter type may need a row here as well.
JSB_ARG_CONVERTER(engine::Vec3, seval_to_Vec3)
JSB_ARG_CONVERTER(std::vector<float>, seval_to_std_vector_float)

// ---- ParticleSimulator: counted; its script object holds the reference it
// is born with. Scripts derive from it ("ctor", "extend").
JSB_MODULE_ROWS()

JSB_CLASS_OWNED_BY(engine_particle, ParticleSimulator, ParticleSimulator, "ParticleSimulator", void, Counted)
JSB_REF_CONSTRUCTOR(engine_particle, engine_particle, ParticleSimulator, ParticleSimulator)

#define JSB_PARTICLE_SETTING(Type, name)                                                                               \
    JSB_PROPERTY(engine_particle, ParticleSimulator, #name, get_##name,                                                \
                 (&readSetting<Type, &ParticleSimulator::name>), set_##name,                                           \
                 (&writeSetting<Type, &ParticleSimulator::name>))
JSB_PARTICLE_SETTING(int32_t, positionType)
JSB_PARTICLE_SETTING(float, emissionRate)
JSB_PROPERTY(engine_particle, ParticleSimulator, "totalParticles", get_totalParticles, &readTotalParticles,
             set_totalParticles, &writeTotalParticles)
JSB_PARTICLE_SETTING(float, duration)
JSB_PARTICLE_SETTING(int32_t, emitterMode)
JSB_PARTICLE_SETTING(float, life)
JSB_PARTICLE_SETTING(float, lifeVar)
JSB_PARTICLE_SETTING(float, startSize)
JSB_PARTICLE_SETTING(float, startSizeVar)
JSB_PARTICLE_SETTING(float, endSize)
JSB_PARTICLE_SETTING(float, endSizeVar)
JSB_PARTICLE_SETTING(float, startSpin)
JSB_PARTICLE_SETTING(float, startSpinVar)
JSB_PARTICLE_SETTING(float, endSpin)
JSB_PARTICLE_SETTING(float, endSpinVar)
JSB_PARTICLE_SETTING(float, angle)
JSB_PARTICLE_SETTING(float, angleVar)
JSB_PARTICLE_SETTING(float, speed)
JSB_PARTICLE_SETTING(float, speedVar)
JSB_PARTICLE_SETTING(float, radialAccel)
JSB_PARTICLE_SETTING(float, radialAccelVar)
JSB_PARTICLE_SETTING(float, tangentialAccel)
JSB_PARTICLE_SETTING(float, tangentialAccelVar)
JSB_PARTICLE_SETTING(bool, rotationIsDir)
JSB_PARTICLE_SETTING(float, startRadius)
JSB_PARTICLE_SETTING(float, startRadiusVar)
JSB_PARTICLE_SETTING(float, endRadius)
JSB_PARTICLE_SETTING(float, endRadiusVar)
JSB_PARTICLE_SETTING(float, rotatePerS)
JSB_PARTICLE_SETTING(float, rotatePerSVar)
JSB_PARTICLE_SETTING(float, aspectRatio)
#undef JSB_PARTICLE_SETTING

JSB_MEMBER(engine_particle, ParticleSimulator, setGravity)
JSB_MEMBER(engine_particle, ParticleSimulator, render)
JSB_MEMBER(engine_particle, ParticleSimulator, setSourcePos)
JSB_MEMBER(engine_particle, ParticleSimulator, onEnable)
JSB_MEMBER(engine_particle, ParticleSimulator, setEffect)
JSB_MEMBER(engine_particle, ParticleSimulator, setPosVar)
JSB_MEMBER(engine_particle, ParticleSimulator, setEndColorVar)
JSB_METHOD(engine_particle, ParticleSimulator, "getParticleCount", getParticleCount,
           [](ParticleSimulator* s) { return static_cast<uint32_t>(s->getParticleCount()); })
JSB_MEMBER(engine_particle, ParticleSimulator, setStartColorVar)
JSB_MEMBER(engine_particle, ParticleSimulator, emitParticle)
JSB_MEMBER(engine_particle, ParticleSimulator, stop)
JSB_MEMBER(engine_particle, ParticleSimulator, update)
JSB_MEMBER(engine_particle, ParticleSimulator, active)
JSB_MEMBER(engine_particle, ParticleSimulator, updateUVs)
JSB_MEMBER(engine_particle, ParticleSimulator, setStartColor)
JSB_MEMBER(engine_particle, ParticleSimulator, reset)
JSB_MEMBER(engine_particle, ParticleSimulator, onDisable)
JSB_MEMBER(engine_particle, ParticleSimulator, bindNodeProxy)
JSB_MEMBER(engine_particle, ParticleSimulator, setEndColor)
JSB_HAND_MEMBER(engine_particle, ParticleSimulator, "setFinishedCallback", jsb::particle, setFinishedCallback)
JSB_HAND_MEMBER(engine_particle, ParticleSimulator, "setStopCallback", jsb::particle, setStopCallback)
JSB_CTOR_METHOD(engine_particle, ParticleSimulator, js_engine_particle_ParticleSimulator_constructor,
                js_engine_particle_ParticleSimulator_finalize)
JSB_EXTEND(engine_particle, ParticleSimulator, jsb::particle::extendParticleSimulator)

bool register_all_engine_particle(se::Object* obj) {
    // Declared outside the call below so that it lasts until the function returns: what
    // namespaceObject stores in it stays held while the classes are installed. A temporary inside
    // a helper would end too early for that.
    se::Value holder;
    // The namespace object is an argument, so it is found or created before any class is installed
    // into it. The editor support registration asks for the same "middleware" name, and since the
    // object is created only when absent, the two can run in either order and share it. No binding
    // is named here: a new property or method needs only its row above.
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "middleware", &holder));
    // There is a single path through the function, so a caller that tests the result carries on
    // with its next registration.
    return true;
}
