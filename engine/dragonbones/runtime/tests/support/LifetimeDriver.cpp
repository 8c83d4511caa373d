/*
 * Turns a string of bytes into a sequence of steps that create, return, replace and advance
 * armatures, skeleton data and atlases, to exercise their lifetimes in unusual orders.
 * driveLifetimes reads two bytes per step, an operation and its argument, and picks its targets
 * from Reach, which an observer clears of returned objects. LifetimeFactory lets the runtime
 * object vanish while armatures built on it still exist. cleanUp serves as one of the steps and as
 * the last act, and aborts the process when objects are left over.
 */
#include "engine/dragonbones/runtime/tests/support/LifetimeDriver.h"

#include "engine/dragonbones/runtime/animation/WorldClock.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/SkinData.h"
#include "engine/dragonbones/runtime/tests/support/Runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace dbtest {

namespace {

using dragonBones::Armature;
using dragonBones::BaseObject;

// Holds two armatures, where "main" shows "kid" as a child in one of its slots. The armature, slot
// and animation names do not depend on the argument, so parts of one skeleton can replace those of
// another. The name goes in unescaped and must be plain text.
std::string skeletonOf(const std::string& name) {
    return R"({"name":")" + name + R"(","version":"5.5","frameRate":10,"armature":[
  {"name":"kid","bone":[{"name":"k"}],"slot":[{"name":"ks","parent":"k"}],
   "skin":[{"slot":[{"name":"ks","display":[{"name":"red"}]}]}],
   "animation":[{"name":"go","duration":4,"playTimes":0,"bone":[{"name":"k","translateFrame":[{"duration":4,"tweenEasing":0},{"x":8}]}]}]},
  {"name":"main","bone":[{"name":"root"},{"name":"arm","parent":"root","length":10,"transform":{"x":5}}],
   "slot":[{"name":"body","parent":"root"},{"name":"kid","parent":"arm"}],
   "skin":[{"slot":[{"name":"body","display":[{"name":"red"},{"name":"blue"}]},
                    {"name":"kid","display":[{"type":"armature","path":"kid"}]}]}],
   "animation":[{"name":"go","duration":4,"playTimes":0,
     "bone":[{"name":"arm","translateFrame":[{"duration":4,"tweenEasing":0},{"y":-5}]}],
     "slot":[{"name":"body","displayFrame":[{"duration":2},{"duration":2,"value":1}],
              "colorFrame":[{"duration":4,"tweenEasing":0},{"value":{"aM":50}}]}]}],
   "defaultActions":[{"gotoAndPlay":"go"}]}]})";
}

// The regions carry the names of the displays in skeletonOf, "red" and "blue".
std::string atlasOf(const std::string& name) {
    return R"({"name":")" + name + R"(","imagePath":"x.png","width":16,"height":16,"SubTexture":[
  {"name":"red","x":0,"y":0,"width":4,"height":4},{"name":"blue","x":4,"y":0,"width":4,"height":4}]})";
}

// Armatures with recording slots and no proxy, on a runtime object that can
// be destroyed under them and made anew.
class LifetimeFactory : public PlainFactory {
public:
    LifetimeFactory() { renewRuntime(); }
    ~LifetimeFactory() override { destroyRuntime(); }

    dragonBones::DragonBones* runtime() const { return _runtime.get(); }
    // The inherited pointer does not own the runtime, so it is cleared here and does not go on
    // pointing at a destroyed object.
    void destroyRuntime() {
        _runtime.reset();
        _dragonBones = nullptr;
    }
    // Also works while a runtime exists: the new one is constructed first, and then the old one is
    // destroyed.
    void renewRuntime() {
        _runtime.reset(new dragonBones::DragonBones(nullptr));
        _dragonBones = _runtime.get();
    }

protected:
    // The runtime pointer is passed on as it stands, so an armature built between destroyRuntime
    // and renewRuntime would get null.
    Armature* _buildArmature(const dragonBones::BuildArmaturePackage& dataPackage) override {
        auto* armature = BaseObject::borrowObject<Armature>();
        armature->init(dataPackage.armature, nullptr, nullptr, _dragonBones);
        return armature;
    }
    dragonBones::Slot* _buildSlot(const dragonBones::BuildArmaturePackage&, const dragonBones::SlotData* slotData,
                                  Armature* armature) override {
        auto* slot = BaseObject::borrowObject<RecordingSlot>();
        // The slot is handed in as both of its own display objects, so there is no separate
        // display to create or release.
        slot->init(slotData, armature, slot, slot);
        return slot;
    }

private:
    // The owner of the runtime; _dragonBones is a plain copy of this pointer, and the two must
    // change together.
    std::unique_ptr<dragonBones::DragonBones> _runtime;
};

// What a script could still call: objects drop out as they are returned.
struct Reach {
    // Neither list owns its objects. Records are data, atlases and their parts, and armatures are
    // kept apart because the steps need their real type.
    std::vector<BaseObject*> records;
    std::vector<Armature*> armatures;

    // Called for any object, listed or not. Just the addresses are compared, and all copies of a
    // pointer go at once.
    void forget(BaseObject* object) {
        records.erase(std::remove(records.begin(), records.end(), object), records.end());
        armatures.erase(std::remove(armatures.begin(), armatures.end(), object), armatures.end());
    }
    template <class Map>
    void addAll(const Map& map) {
        for (const auto& entry : map) {
            // Nulls are kept out because the return step calls through whatever it finds in the
            // list.
            if (entry.second != nullptr) records.push_back(entry.second);
        }
    }
    // The parts are listed beside their owner, so a later step can return a single bone or skin
    // while the data still refers to it. Null, from a parse that gave nothing, is ignored.
    void addData(dragonBones::DragonBonesData* data) {
        if (data == nullptr) return;
        records.push_back(data);
        for (const auto& entry : data->armatures) {
            dragonBones::ArmatureData* armature = entry.second;
            records.push_back(armature);
            addAll(armature->bones);
            addAll(armature->slots);
            addAll(armature->skins);
            addAll(armature->animations);
        }
    }
    void addAtlas(dragonBones::TextureAtlasData* atlas) {
        if (atlas == nullptr) return;
        records.push_back(atlas);
        addAll(atlas->textures);
    }
};

// The engine's clean-up: everything back, the pools emptied, the runtime
// object destroyed; nothing may be left beyond the `baseline` objects that
// were alive before.
void cleanUp(LifetimeFactory& factory, std::size_t baseline) {
    // An earlier step may have set the pool limit as low as 0, so the limits are lifted while
    // everything goes back and restored before the pools are emptied.
    BaseObject::setPoolsUnbounded(true);
    // The runtime may be null here, if a step has destroyed it. This comes before the factory is
    // cleared and the runtime goes, since it still needs that runtime.
    dragonBones::DragonBones::returnAllObjects(factory.runtime());
    factory.clear(false);
    factory.destroyRuntime();
    BaseObject::setPoolsUnbounded(false);
    BaseObject::clearPool(0);
    // Counted after the pools are emptied, so objects waiting for reuse are not taken for leaks.
    // As nothing is returned to the caller, a leak is reported by ending the process.
    if (BaseObject::getAllObjectsCount() > baseline) {
        std::fprintf(stderr, "clean-up left %zu objects\n", BaseObject::getAllObjectsCount() - baseline);
        std::abort();
    }
    // Later steps go on with the same factory and expect a runtime again.
    factory.renewRuntime();
}

} // namespace

void driveLifetimes(const uint8_t* ops, std::size_t size) {
    // Empties the pools before counting. Idle objects of earlier tests would otherwise raise the
    // baseline, and the same number of leaks could hide behind it.
    BaseObject::clearPool(0);
    const std::size_t baseline = BaseObject::getAllObjectsCount();
    Reach reach;
    // The callback holds a reference to reach, so it must be removed before reach goes out of
    // scope.
    const int observer =
        BaseObject::addRecycleOrDestroyObserver([&reach](BaseObject* object, int) { reach.forget(object); });
    {
        // The inner block ends the factory's life while the observer is still registered, so
        // objects returned by its destructor are still reported.
        LifetimeFactory factory;
        // An odd byte at the end is ignored: 5 bytes make 2 steps.
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            const unsigned arg = ops[i + 1];
            const std::string name = arg % 2 == 0 ? "a" : "b";
            const std::string otherName = arg % 2 == 0 ? "b" : "a";
            // With 3 armatures, an argument of 7 picks index 1. The empty list is tested first
            // because a remainder by zero is undefined.
            Armature* armature = reach.armatures.empty() ? nullptr : reach.armatures[arg % reach.armatures.size()];
            // Values 0 to 11 have their own case and 12 falls to the default: a byte of 25 gives
            // 12 and runs a clean-up.
            switch (ops[i] % 13) {
                case 0: reach.addData(factory.parseDragonBonesData(skeletonOf(name).c_str(), name)); break;
                case 1: reach.addAtlas(factory.parseTextureAtlasData(atlasOf(name).c_str(), nullptr, name)); break;
                case 2:
                    // The low two bits cover the combinations: 0 is main of "a", 1 main of "b", 2
                    // kid of "a" and 3 kid of "b".
                    if (Armature* built = factory.buildArmature(arg % 4 < 2 ? "main" : "kid", name)) {
                        reach.armatures.push_back(built);
                        if (factory.getClock() != nullptr) factory.getClock()->add(built);
                    }
                    break;
                case 3:
                    // The armature stays in reach until the observer reports it, so a later step
                    // may still pick it.
                    if (armature != nullptr) armature->dispose();
                    break;
                case 4:
                    if (!reach.records.empty()) reach.records[arg % reach.records.size()]->returnToPool();
                    break;
                case 5: BaseObject::clearPool(0); break;
                // A limit of 0 to 3 is soon passed, which brings the full-pool case into short
                // sequences.
                case 6: BaseObject::setMaxCount(0, arg % 4); break;
                case 7: factory.clear(arg % 4 < 2); break;
                case 8:
                    if (arg % 4 < 2) {
                        factory.removeDragonBonesData(name, true);
                    } else {
                        factory.removeTextureAtlasData(name, true);
                    }
                    break;
                case 9: {
                    // Taken from the skeleton with the other name, so an armature can end up using
                    // parts of data that is returned separately.
                    dragonBones::ArmatureData* other = factory.getArmatureData("main", otherName);
                    if (armature == nullptr || other == nullptr) break;
                    if (arg % 3 == 0) {
                        // A child armature replaced in its slot is the child-armature
                        // work's: the slot showing one is left out here.
                        factory.replaceSkin(armature, other->defaultSkin, arg % 4 < 2, {"kid"});
                    } else if (arg % 3 == 1) {
                        factory.replaceAnimation(armature, other, arg % 4 < 2);
                        armature->getAnimation()->play("go");
                    } else {
                        // The remainder is 2 in this branch, one past the two displays (0 and 1)
                        // that skeletonOf gives the body slot.
                        factory.replaceSlotDisplay(otherName, "main", "body", "blue", armature->getSlot("body"),
                                                   int(arg % 3));
                    }
                    break;
                }
                case 10:
                    // Switches the runtime off and on again while armatures built earlier stay
                    // alive.
                    if (factory.runtime() != nullptr) {
                        factory.destroyRuntime();
                    } else {
                        factory.renewRuntime();
                    }
                    break;
                case 11:
                    // At 10 frames per second, 0.05 is half a frame, so the 4-frame animation
                    // takes 8 such steps.
                    if (factory.runtime() != nullptr) factory.runtime()->advanceTime(0.05f);
                    // Goes by index and reads the size anew on each pass, because advancing may
                    // return an armature, and the observer then erases from this very list.
                    for (std::size_t a = 0; a < reach.armatures.size(); ++a) {
                        Armature* each = reach.armatures[a];
                        // Armatures on a clock are advanced by it and children by their parent, so
                        // this covers just those with neither.
                        if (each->getClock() == nullptr && each->getParent() == nullptr) each->advanceTime(0.05f);
                    }
                    break;
                default: cleanUp(factory, baseline); break;
            }
        }
        // Runs whatever the steps did, so even an empty input gets the leak check.
        cleanUp(factory, baseline);
    }
    BaseObject::removeRecycleOrDestroyObserver(observer);
    // Undoes the small limits of step 6, which would otherwise stay in force for code that runs
    // later in the process.
    BaseObject::setMaxCount(0, 3000);
}

} // namespace dbtest
