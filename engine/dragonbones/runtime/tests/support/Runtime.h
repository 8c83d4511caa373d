/*
 * Runs real armatures, animations and clocks with recorders where the engine's displays would be.
 * The factory builds an armature, gives it a proxy it keeps itself, and ties both to its own
 * runtime instance, whose advanceTime moves the clock and takes back disposed objects. Slots log
 * the hooks called on them, while proxies log events and lifecycle calls. Proxies outlive the
 * armatures they served, so their logs can be read after a dispose.
 */
#pragma once

#include "engine/dragonbones/runtime/animation/Animation.h"
#include "engine/dragonbones/runtime/animation/WorldClock.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/IArmatureProxy.h"
#include "engine/dragonbones/runtime/armature/Slot.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/dragonbones/runtime/event/EventObject.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/tests/support/PlainFactory.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dbtest {

// A slot that records the hooks the runtime calls, by name.
class RecordingSlot : public dragonBones::Slot {
    BIND_CLASS_TYPE(RecordingSlot)

public:
    // Hook names in call order. The hooks do nothing else, so a test sees what the runtime asked
    // for and not its effect.
    std::vector<std::string> hooks;

    void _initDisplay(void*, bool) override { hooks.push_back("initDisplay"); }
    void _disposeDisplay(void*, bool) override { hooks.push_back("disposeDisplay"); }
    void _onUpdateDisplay() override { hooks.push_back("onUpdateDisplay"); }
    void _addDisplay() override { hooks.push_back("addDisplay"); }
    void _replaceDisplay(void*, bool) override { hooks.push_back("replaceDisplay"); }
    void _removeDisplay() override { hooks.push_back("removeDisplay"); }
    void _updateZOrder() override { hooks.push_back("updateZOrder"); }
    void _updateFrame() override { hooks.push_back("updateFrame"); }
    void _updateMesh() override { hooks.push_back("updateMesh"); }
    void _updateTransform() override { hooks.push_back("updateTransform"); }
    void _identityForTransform() override { hooks.push_back("identityForTransform"); }
    void _updateVisible() override { hooks.push_back("updateVisible"); }
    void _updateBlendMode() override { hooks.push_back("updateBlendMode"); }
    void _updateColor() override { hooks.push_back("updateColor"); }

protected:
    void _onClear() override {
        // The base clears first, so whatever hooks it may call on the way are wiped too and a slot
        // reused from the pool starts with an empty log.
        Slot::_onClear();
        hooks.clear();
    }
};

// An armature's display: listens to the types it is told and records what
// reaches it, as "type" or "type:name".
class RecordingProxy : public dragonBones::IArmatureProxy {
public:
    // Answers hasDBEventListener only. Dispatch doesn't consult it, so filtering rests on the
    // caller asking first.
    std::set<std::string> listening;
    std::vector<std::string> received;
    // Lifecycle calls, kept apart from the events so that take() leaves them alone.
    std::vector<std::string> calls;
    unsigned int renderOrder = 0;
    // Run on every dispatch (after recording).
    std::function<void(dragonBones::EventObject*)> onEvent;
    // Not owned: set by dbInit and null again after dbClear.
    dragonBones::Armature* armature = nullptr;

    void listenToAll() {
        for (const char* type : {"start", "loopComplete", "complete", "fadeIn", "fadeInComplete", "fadeOut",
                                 "fadeOutComplete", "frameEvent", "soundEvent"}) {
            listening.insert(type);
        }
    }
    bool hasDBEventListener(const std::string& type) const override { return listening.count(type) != 0; }
    void dispatchDBEvent(const std::string& type, dragonBones::EventObject* value) override {
        // An event "frameEvent" named "step" is stored as "frameEvent:step"; a "start" with an
        // empty name is stored as "start". The event object must not be null.
        received.push_back(value->name.empty() ? type : type + ":" + value->name);
        if (onEvent) onEvent(value);
    }
    // Only the type is kept and the callback is dropped; a test that wants to react to events sets
    // onEvent.
    void addDBEventListener(const std::string& type, const std::function<void(dragonBones::EventObject*)>&) override {
        listening.insert(type);
    }
    void removeDBEventListener(const std::string& type,
                               const std::function<void(dragonBones::EventObject*)>&) override {
        // The set holds a type once however often it was added, so one removal ends listening for
        // it.
        listening.erase(type);
    }
    void dbInit(dragonBones::Armature* value) override {
        armature = value;
        calls.push_back("dbInit");
    }
    void dbClear() override {
        armature = nullptr;
        calls.push_back("dbClear");
    }
    void dbUpdate() override { calls.push_back("dbUpdate"); }
    void dbRender() override { calls.push_back("dbRender"); }
    // Does nothing because the factory's unique_ptr owns the proxy; deleting it here would free it
    // twice.
    void dispose(bool) override {}
    dragonBones::Armature* getArmature() const override { return armature; }
    dragonBones::Animation* getAnimation() const override {
        return armature != nullptr ? armature->getAnimation() : nullptr;
    }
    unsigned int getRenderOrder() const override { return renderOrder; }
    // Hands over the events so far and leaves the log empty, so the next call returns only what
    // arrived in between.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(received);
        return out;
    }
};

// Builds armatures with recording slots and, per armature, a recording proxy
// (kept by the factory, in build order), on its own runtime instance.
class RuntimeFactory : public PlainFactory {
public:
    // Held by pointer, so a proxy's address stays valid for its armature when the vector grows.
    // Entries stay after their armature is gone.
    std::vector<std::unique_ptr<RecordingProxy>> proxies;
    // Whether new proxies listen to every type.
    bool listenToAll = true;
    dragonBones::DragonBones runtime{nullptr};

    // Points the base factory at this object's own runtime, so its clock and pending objects are
    // not shared with another factory.
    RuntimeFactory() { _dragonBones = &runtime; }
    ~RuntimeFactory() override {
        // Armatures still alive go back before their proxies.
        runtime.advanceTime(0.0f);
    }

    // Matches on the proxy's current armature, so one that has been through dbClear is no longer
    // found by its old armature. A null argument finds the first proxy without an armature, if
    // there is one.
    RecordingProxy* proxyOf(const dragonBones::Armature* armature) const {
        for (const auto& proxy : proxies) {
            if (proxy->armature == armature) return proxy.get();
        }
        return nullptr;
    }

protected:
    dragonBones::Armature* _buildArmature(const dragonBones::BuildArmaturePackage& dataPackage) override {
        auto* armature = dragonBones::BaseObject::borrowObject<dragonBones::Armature>();
        proxies.push_back(std::unique_ptr<RecordingProxy>(new RecordingProxy()));
        // Listening is set up before init, so events raised from the first moment on are recorded.
        if (listenToAll) proxies.back()->listenToAll();
        armature->init(dataPackage.armature, proxies.back().get(), nullptr, &runtime);
        return armature;
    }
    dragonBones::Slot* _buildSlot(const dragonBones::BuildArmaturePackage&, const dragonBones::SlotData* slotData,
                                  dragonBones::Armature* armature) override {
        auto* slot = dragonBones::BaseObject::borrowObject<RecordingSlot>();
        // The slot passes itself as both raw and mesh display: the runtime needs non-null pointers
        // there, and the recording hooks never look at them.
        slot->init(slotData, armature, slot, slot);
        return slot;
    }
};

// Builds every armature of the data stored under `dataName`, plays each of
// its animations (a crossfade into the next one too) for a few frames, and
// disposes it: what fuzzers run on any input that parses.
inline void buildAndPlayEverything(RuntimeFactory& factory, const std::string& dataName) {
    // An unknown name gives null and ends the run quietly, which suits input that parsed but
    // stored nothing usable.
    dragonBones::DragonBonesData* data = factory.getDragonBonesData(dataName);
    if (data == nullptr) return;
    const std::vector<std::string> names = data->getArmatureNames();
    for (const std::string& name : names) {
        dragonBones::Armature* armature = factory.buildArmature(name, dataName);
        if (armature == nullptr) continue;
        // Without the clock, the advanceTime calls below would not move the armature.
        factory.getClock()->add(armature);
        const std::vector<std::string> animations = armature->getAnimation()->getAnimationNames();
        for (const std::string& animation : animations) {
            armature->getAnimation()->play(animation);
            // Three steps of 0.3 come to 0.9 seconds, enough for a short animation to pass its end
            // and loop or complete.
            for (int frame = 0; frame < 3; ++frame) factory.runtime.advanceTime(0.3f);
            // Fades the same animation in again, two plays on layer 1, over 0.2 seconds. The step
            // of 0.1 below is shorter than that fade, so states are also replaced and disposed
            // while a fade may be unfinished.
            armature->getAnimation()->fadeIn(animation, 0.2f, 2, 1);
            armature->getAnimation()->gotoAndStopByProgress(animation, 0.5f);
            factory.runtime.advanceTime(0.1f);
        }
        armature->render();
        armature->dispose();
        // dispose() only queues the armature; this zero-length step returns it to the pool, so the
        // next build can reuse its objects.
        factory.runtime.advanceTime(0.0f);
    }
    factory.runtime.advanceTime(0.0f);
}

} // namespace dbtest
