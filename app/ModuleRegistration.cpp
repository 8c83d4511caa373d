/*
 * Hands the script engine one ordered table of registration callbacks, together with hooks that
 * set up and tear down what the bindings rely on. The table pairs each function with its own name,
 * and a template makes one wrapper per entry that can report this name to an observer.
 * Registration picks the wrapped or the plain callbacks by whether an observer is set at that
 * moment, so an observer has to be installed first.
 */
#include "app/ModuleRegistration.h"

#include "engine/bindings/auto/jsb_engine_dragonbones_auto.h"
#include "engine/bindings/auto/jsb_engine_editor_support_auto.h"
#include "engine/bindings/auto/jsb_engine_spine_auto.h"
#include "engine/bindings/auto/jsb_gfx_auto.h"
#include "engine/bindings/auto/jsb_renderer_auto.h"
#include "engine/bindings/jswrapper/NativePtrConversions.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/bindings/manual/JavaScriptObjCBridge.h"
#include "engine/bindings/manual/jsb_dragonbones_manual.h"
#include "engine/bindings/manual/jsb_gfx_manual.h"
#include "engine/bindings/manual/jsb_global.h"
#include "engine/bindings/manual/jsb_opengl_manual.h"
#include "engine/bindings/manual/jsb_renderer_manual.h"
#include "engine/bindings/manual/jsb_spine_manual.h"
#include "engine/foundation/AutoreleasePool.h"

#include <array>
#include <cstddef>
#include <utility>

namespace {
using RegisterCallback = bool (*)(se::Object*);

struct Module {
    const char* name;
    RegisterCallback callback;
};

#define MODULE(fn)                                                                                                     \
    { #fn, fn }
// The order matters: the global registration makes "__gl" before the GL
// binding fills it, and generated classes come before hand-written additions.
const Module kModules[] = {
    MODULE(jsb_register_global_variables),
    MODULE(JSB_register_opengl),
    MODULE(register_all_engine),
    MODULE(register_all_engine_manual),
    MODULE(register_platform_bindings),
    MODULE(register_all_network),
    MODULE(register_all_network_manual),
    MODULE(register_all_xmlhttprequest),
    MODULE(register_all_extension),
    MODULE(register_all_gfx),
    MODULE(register_all_gfx_manual),
    MODULE(register_all_renderer),
    MODULE(register_all_renderer_manual),
    MODULE(jsb_register_objc_bridge),
    MODULE(register_all_audioengine),
    MODULE(register_all_websocket),
    MODULE(register_all_socketio),
    MODULE(register_all_engine_editor_support),
    MODULE(register_all_engine_spine),
    MODULE(register_all_spine_manual),
    MODULE(register_all_engine_dragonbones),
    MODULE(register_all_dragonbones_manual),
    MODULE(register_all_engine_particle),
    MODULE(register_all_video),
    MODULE(register_all_webview),
};
#undef MODULE
constexpr size_t kModuleCount = sizeof(kModules) / sizeof(kModules[0]);
// Catches an entry added or dropped by accident; change the number together with the table.
static_assert(kModuleCount == 25, "the registration list has 25 entries");

// A function-local static is built on first use, so setting the observer works even during another
// file's static initialisation.
std::function<void(const char*)>& observer() {
    static std::function<void(const char*)> fn;
    return fn;
}

// The engine takes plain function pointers: one trampoline per entry reports
// the name to the observer before the real callback runs.
template <size_t I>
bool observedCallback(se::Object* global) {
    // Tested again at call time, because the observer may have been cleared since the wrappers
    // were registered and calling an empty std::function throws.
    if (observer()) observer()(kModules[I].name);
    return kModules[I].callback(global);
}

// Expands the indices 0 to 24 into observedCallback<0> to observedCallback<24>, so entry i of the
// result wraps entry i of the table. A plain function pointer cannot carry an index, hence the
// template argument.
template <size_t... I>
constexpr std::array<RegisterCallback, kModuleCount> makeObserved(std::index_sequence<I...>) {
    return {&observedCallback<I>...};
}

void drainPool() { engine::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear(); }
} // namespace

void jsb_set_module_registration_observer(const std::function<void(const char*)>& fn) { observer() = fn; }

bool jsb_register_all_modules() {
    se::ScriptEngine* se = se::ScriptEngine::getInstance();
    se->addBeforeInitHook([] { JSBClassRegistry::init(); });
    // Draining the pool can drop references that kept script objects alive, so a second round
    // picks up what the first one let go.
    se->addBeforeCleanupHook([se] {
        se->garbageCollect();
        drainPool();
        se->garbageCollect();
        drainPool();
    });
    static const auto observed = makeObserved(std::make_index_sequence<kModuleCount>());
    for (size_t i = 0; i < kModuleCount; ++i) se->addRegisterCallback(observer() ? observed[i] : kModules[i].callback);
    // Leftovers in the pool are released while the class registry still exists; only then is the
    // registry destroyed.
    se->addAfterCleanupHook([] {
        drainPool();
        JSBClassRegistry::destroy();
    });
    // Tells the caller that everything was queued; a callback's own result goes to the engine
    // instead.
    return true;
}
