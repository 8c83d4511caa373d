// Armatures of the load benchmark's generated skeleton (60 bones, 30 slots)
// on one clock, each crossfading into another animation every half second:
// a runtime update per frame, per armature, with allocations per frame after
// warm-up. The bone and slot pass alone against its floor: the same bones'
// local matrices and parent products (a followed by b) as a flat loop over a
// contiguous array.
#include "bench/BenchSmoke.h"
#include "bench/support/AllocationCounter.h"
#include "engine/dragonbones/runtime/animation/Animation.h"
#include "engine/dragonbones/runtime/animation/WorldClock.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/armature/Slot.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/dragonbones/runtime/factory/BaseFactory.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/TextureAtlasData.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dragonBones;

// Every display hook is empty, so updating a slot costs only the runtime's own work and no drawing
// layer is measured.
class NullSlot : public Slot {
    BIND_CLASS_TYPE(NullSlot)

public:
    void _initDisplay(void*, bool) override {}
    void _disposeDisplay(void*, bool) override {}
    void _onUpdateDisplay() override {}
    void _addDisplay() override {}
    void _replaceDisplay(void*, bool) override {}
    void _removeDisplay() override {}
    void _updateZOrder() override {}
    void _updateFrame() override {}
    void _updateMesh() override {}
    void _updateTransform() override {}
    void _identityForTransform() override {}
    void _updateVisible() override {}
    void _updateBlendMode() override {}
    void _updateColor() override {}
};

class NullTexture : public TextureData {
    BIND_CLASS_TYPE(NullTexture)
};

class NullAtlas : public TextureAtlasData {
    BIND_CLASS_TYPE(NullAtlas)

public:
    TextureData* createTexture() const override { return BaseObject::borrowObject<NullTexture>(); }
};

// Armatures without a display: no proxy, so no events are made.
class BenchFactory : public BaseFactory {
public:
    DragonBones runtime{nullptr};
    BenchFactory() { _dragonBones = &runtime; }
    // Must run here and not in the base destructor, because runtime is a member of this class and
    // is gone by then. Advancing by zero first lets the runtime return disposed armatures to their
    // pools before clear() drops the parsed data.
    ~BenchFactory() override {
        runtime.advanceTime(0.0f);
        clear(true);
    }

protected:
    TextureAtlasData* _buildTextureAtlasData(TextureAtlasData* record, void*) override {
        // A null record asks for a new atlas from the pool. A given one is returned as it is,
        // since there is no texture to attach.
        return record != nullptr ? record : BaseObject::borrowObject<NullAtlas>();
    }
    Armature* _buildArmature(const BuildArmaturePackage& dataPackage) override {
        auto* armature = BaseObject::borrowObject<Armature>();
        armature->init(dataPackage.armature, nullptr, nullptr, &runtime);
        return armature;
    }
    Slot* _buildSlot(const BuildArmaturePackage&, const SlotData* slotData, Armature* armature) override {
        auto* slot = BaseObject::borrowObject<NullSlot>();
        // The slot passes itself as both of its displays; the hooks that take a display pointer
        // ignore it.
        slot->init(slotData, armature, slot, slot);
        return slot;
    }
};

std::string readSkeleton() {
    std::ifstream in(std::string(SKELETON_BASE) + ".json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The destructor body disposes the armatures first. The factory member is destroyed after that,
// and its destructor finishes their return to the pools.
struct Scene {
    BenchFactory factory;
    std::vector<Armature*> armatures;
    std::vector<std::string> names;
    float time = 0.0f;
    int switches = 0;

    explicit Scene(int count) {
        // A thousand crossfading armatures hold more timeline states than
        // the default pool keeps (3000 a class): let the pools keep them all.
        BaseObject::setMaxCount(0, 1u << 20);
        factory.parseDragonBonesData(readSkeleton().c_str(), "bench");
        const ArmatureData* data =
            factory.getArmatureData(factory.getDragonBonesData("bench")->armatureNames[0], "bench");
        names = data->animationNames;
        for (int i = 0; i < count; ++i) {
            Armature* armature = factory.buildArmature(data->name, "bench");
            factory.getClock()->add(armature);
            // Neighbouring armatures start on different animations: with 20 of them, armature 23
            // starts on number 3. Zero play times means looping without end, so no animation
            // finishes during the run.
            armature->getAnimation()->play(names[std::size_t(i) % names.size()], 0);
            armatures.push_back(armature);
        }
    }
    ~Scene() {
        for (Armature* armature : armatures) armature->dispose();
    }
    void frame() {
        time += 1.0f / 60.0f;
        if (time >= 0.5f) {
            time = 0.0f;
            ++switches;
            for (std::size_t i = 0; i < armatures.size(); ++i) {
                // The shift moves every armature on to its next animation, so with two or more
                // animations none fades into the one it is playing. A fade of 0.2 s is about 12 of
                // the roughly 30 frames between switches, so both blended and plain frames are
                // measured.
                armatures[i]->getAnimation()->fadeIn(names[(i + std::size_t(switches)) % names.size()], 0.2f, 0);
            }
        }
        // One call advances all the armatures, since the constructor put each on the factory's
        // clock.
        factory.runtime.advanceTime(1.0f / 60.0f);
    }
};

void BM_CrossfadeUpdate(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    // Warm-up: a few crossfades fill every pool.
    for (int i = 0; i < 240; ++i) scene.frame();
    // Read after set-up and the 240 warm-up frames, which are 4 seconds or about eight switches,
    // so only allocations of the measured loop count.
    const size_t heap = allocationCount();
    int64_t frames = 0;
    for (auto _ : state) {
        scene.frame();
        ++frames;
    }
    const size_t allocations = allocationCount() - heap;
    const double updates = double(frames) * double(state.range(0));
    // An inverted rate is time divided by the value, and the 1e-9 turns seconds into nanoseconds.
    // For example, 600 frames of 100 armatures in 0.3 s are 60000 updates, so 5000 ns each; the
    // next counter then gives 200000 per second * 0.0167 = 3340.
    state.counters["ns_per_armature"] =
        benchmark::Counter(updates * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["armatures_per_16.7ms"] = benchmark::Counter(updates * 0.0167, benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = double(allocations) / double(frames);
}
BENCHMARK(BM_CrossfadeUpdate)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int64_t armatures : benchsmoke::pick<std::vector<int64_t>>({10, 100}, {10, 100, 1000})) b->Arg(armatures);
    })
    ->ArgName("armatures");

// The bone and slot pass of one armature with every bone marked for update.
void BM_BoneAndSlotPass(benchmark::State& state) {
    Scene scene(1);
    // One frame first, so that the bones hold an animated pose before the pass is repeated on its
    // own.
    scene.frame();
    Armature* armature = scene.armatures[0];
    const auto& bones = armature->getBones();
    const auto& slots = armature->getSlots();
    for (auto _ : state) {
        for (Bone* bone : bones) {
            // Without the mark, a bone whose pose has not changed would skip its matrix work from
            // the second round on. The index -1 means that no cached frame is used.
            bone->invalidUpdate();
            bone->update(-1);
        }
        // Slots come after all bones because a slot's matrix builds on its bone's finished global
        // matrix.
        for (Slot* slot : slots) slot->update(-1);
        benchmark::DoNotOptimize(bones.back()->globalTransformMatrix.tx);
    }
    // Divided by the bones only, so the slots' share is spread over them: with 60 bones and 30
    // slots, each figure also carries half a slot.
    state.counters["ns_per_bone"] = benchmark::Counter(double(state.iterations()) * double(bones.size()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BoneAndSlotPass);

// The floor: per bone, its local matrix from (x, y, rotation, skew, scale)
// followed by its parent's, over a contiguous array; slots the same on their bone.
void BM_FlatFloor(benchmark::State& state) {
    Scene scene(1);
    scene.frame();
    Armature* armature = scene.armatures[0];
    // parent is an index into the bones array, or -1 for a root, whose local matrix is also its
    // global one.
    struct Flat {
        Transform local;
        int parent;
        Matrix global;
    };
    std::vector<Flat> bones;
    for (const Bone* bone : armature->getBones()) {
        int parent = -1;
        // Only bones already copied are searched, so this relies on getBones() listing a parent
        // before its children. Both arrays share the same indices.
        for (std::size_t i = 0; i < bones.size(); ++i) {
            if (armature->getBones()[i] == bone->getParent()) parent = int(i);
        }
        // A copy, so that add() leaves the bone's own data alone. The sum of origin and animated
        // pose is taken once and stays fixed for all iterations.
        Transform local = *bone->origin;
        local.add(bone->animationPose);
        bones.push_back({local, parent, Matrix()});
    }
    std::vector<Flat> slots;
    for (const Slot* slot : armature->getSlots()) {
        int parent = -1;
        for (std::size_t i = 0; i < bones.size(); ++i) {
            if (armature->getBones()[i] == slot->getParent()) parent = int(i);
        }
        // The default Transform gives an identity matrix, so a slot ends up with its bone's matrix
        // but still costs the same arithmetic as a bone.
        slots.push_back({Transform(), parent, Matrix()});
    }
    // All six fields are rewritten on each call, so concat() never builds on the last round's
    // result. For example, a child at x = 10 under a parent with scale 2 and tx = 5 gets tx = 10 *
    // 2 + 5 = 25.
    const auto compose = [](Flat& flat, const std::vector<Flat>& parents) {
        const Transform& t = flat.local;
        Matrix& m = flat.global;
        m.a = std::cos(t.rotation) * t.scaleX;
        m.b = std::sin(t.rotation) * t.scaleX;
        m.c = -std::sin(t.rotation + t.skew) * t.scaleY;
        m.d = std::cos(t.rotation + t.skew) * t.scaleY;
        m.tx = t.x;
        m.ty = t.y;
        if (flat.parent >= 0) m.concat(parents[std::size_t(flat.parent)].global);
    };
    for (auto _ : state) {
        // Array order matters: each bone reads its parent's global matrix, which must already be
        // computed in this round.
        for (Flat& bone : bones) compose(bone, bones);
        for (Flat& slot : slots) compose(slot, bones);
        benchmark::DoNotOptimize(bones.back().global.tx);
    }
    // Counted per bone with the slots' work included, as in BM_BoneAndSlotPass, so the two figures
    // compare directly.
    state.counters["ns_per_bone"] = benchmark::Counter(double(state.iterations()) * double(bones.size()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlatFloor);

} // namespace

BENCHMARK_MAIN();
