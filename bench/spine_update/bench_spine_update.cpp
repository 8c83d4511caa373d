// A frame of a generated skeleton (100 bones, weighted meshes; the loading
// benchmark's data with an IK and a transform constraint added): the
// animation state's update and apply on two mixing tracks and the world
// transforms, per skeleton; and the setup pose's world transforms against
// the same bones' local-to-world products as a flat loop over a contiguous
// array (the floor). Allocations per frame are counted after warm-up, both
// the C++ heap's and the runtime extension's.
#include "bench/support/AllocationCounter.h"
#include "engine/spine/runtime/spine.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readData(const char* name) {
    std::ifstream in(std::string(SPINE_BENCH_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts the runtime's own allocations on top of the default extension.
class CountingExtension : public spine::DefaultSpineExtension {
public:
    void* allocate(size_t size, const char* file, int line) override {
        ++allocations;
        return DefaultSpineExtension::allocate(size, file, line);
    }
    void* callocate(size_t num, size_t size, const char* file, int line) override {
        ++allocations;
        return DefaultSpineExtension::callocate(num, size, file, line);
    }
    void* reallocate(void* ptr, size_t size, const char* file, int line) override {
        ++allocations;
        return DefaultSpineExtension::reallocate(ptr, size, file, line);
    }
    size_t allocations = 0;
};

CountingExtension& extension() {
    static CountingExtension* counting = [] {
        auto* e = new CountingExtension();
        spine::SpineExtension::setInstance(e);
        return e;
    }();
    return *counting;
}

// The generated JSON with an IK chain of two bones and a transform
// constraint over three bones added.
std::string withConstraints(const std::string& json) {
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    auto& a = document.GetAllocator();
    rapidjson::Value ik(rapidjson::kArrayType), ikOne(rapidjson::kObjectType), ikBones(rapidjson::kArrayType);
    ikBones.PushBack("bone3", a).PushBack("bone4", a);
    ikOne.AddMember("name", "reach", a).AddMember("bones", ikBones, a).AddMember("target", "bone1", a);
    ikOne.AddMember("mix", 0.8, a);
    ik.PushBack(ikOne, a);
    rapidjson::Value transform(rapidjson::kArrayType), tOne(rapidjson::kObjectType), tBones(rapidjson::kArrayType);
    tBones.PushBack("bone52", a).PushBack("bone60", a).PushBack("bone70", a);
    tOne.AddMember("name", "follow", a).AddMember("bones", tBones, a).AddMember("target", "bone2", a);
    tOne.AddMember("rotateMix", 0.5, a).AddMember("translateMix", 0.5, a).AddMember("scaleMix", 0.25, a);
    tOne.AddMember("shearMix", 0.25, a);
    transform.PushBack(tOne, a);
    document.AddMember("ik", ik, a);
    document.AddMember("transform", transform, a);
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    document.Accept(writer);
    return out.GetString();
}

struct Fixture {
    Fixture()
        : plainJson(readData("generated.json")), json(withConstraints(plainJson)),
          atlasText(readData("generated.atlas")),
          atlas(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr, false), loader(&atlas),
          data(load(json)), plain(load(plainJson)) {}
    spine::SkeletonData* load(const std::string& text) {
        spine::SkeletonJson reader(&loader);
        spine::SkeletonData* loaded = reader.readSkeletonData(text.data(), text.size());
        if (loaded == nullptr) {
            std::fprintf(stderr, "generated skeleton did not load: %s\n", reader.getError().buffer());
            std::abort();
        }
        return loaded;
    }
    std::string plainJson, json, atlasText;
    spine::Atlas atlas;
    spine::AtlasAttachmentLoader loader;
    std::unique_ptr<spine::SkeletonData> data;  // with the two constraints
    std::unique_ptr<spine::SkeletonData> plain; // bones alone
};

Fixture& fixture() {
    static Fixture* f = [] {
        extension();
        return new Fixture();
    }();
    return *f;
}

// One animated skeleton: track 0 mixes from one animation to the next every
// half second, track 1 plays another over it at half alpha.
struct Animated {
    explicit Animated(spine::SkeletonData* data) : skeleton(data), stateData(data), state(&stateData) {
        stateData.setDefaultMix(0.2f);
        skeleton.setToSetupPose();
        auto& animations = data->getAnimations();
        state.setAnimation(0, animations[0], true);
        spine::TrackEntry* over = state.setAnimation(1, animations[1], true);
        over->setAlpha(0.5f);
    }
    void frame(float delta) {
        elapsed += delta;
        if (elapsed >= 0.5f) {
            elapsed = 0;
            auto& animations = skeleton.getData()->getAnimations();
            next = (next + 1) % animations.size();
            state.setAnimation(0, animations[next], true);
        }
        state.update(delta);
        state.apply(skeleton);
        skeleton.updateWorldTransform();
    }
    spine::Skeleton skeleton;
    spine::AnimationStateData stateData;
    spine::AnimationState state;
    float elapsed = 0;
    size_t next = 0;
};

void BM_SpineFrame(benchmark::State& state) {
    Fixture& f = fixture();
    Animated animated(f.data.get());
    const float delta = 1.0f / 60;
    // Warm-up: every animation has been set once, every pool has grown.
    for (size_t i = 0; i < f.data->getAnimations().size() * 40; ++i) animated.frame(delta);
    size_t heap = allocationCount(), runtime = extension().allocations;
    int64_t frames = 0;
    for (auto _ : state) {
        animated.frame(delta);
        benchmark::ClobberMemory();
        ++frames;
    }
    // Read before the counters below allocate their entries.
    size_t allocations = allocationCount() - heap + extension().allocations - runtime;
    state.counters["us_per_skeleton"] = benchmark::Counter(static_cast<double>(frames) * 1e-6,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["skeletons_per_16.7ms"] =
        benchmark::Counter(static_cast<double>(frames) * 0.0167, benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["bones"] = static_cast<double>(animated.skeleton.getBones().size());
}
BENCHMARK(BM_SpineFrame);

// The setup pose's world transforms, with the constraints (1) or of the
// bones alone (0, what the floor computes).
void BM_SetupWorldTransform(benchmark::State& state) {
    Fixture& f = fixture();
    spine::Skeleton skeleton(state.range(0) != 0 ? f.data.get() : f.plain.get());
    skeleton.setToSetupPose();
    for (auto _ : state) {
        skeleton.updateWorldTransform();
        benchmark::ClobberMemory();
    }
    size_t bones = skeleton.getBones().size();
    state.counters["ns_per_bone"] = benchmark::Counter(static_cast<double>(state.iterations() * bones),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetupWorldTransform)->Arg(0)->Arg(1)->ArgName("constraints");

// The floor: each bone's local transform to world (rotation, scale and shear
// to a 2x2 matrix, times its parent's) over one contiguous array in parent
// order, with nothing else.
void BM_FlatFloor(benchmark::State& state) {
    Fixture& f = fixture();
    struct Flat {
        int parent;
        float x, y, rotation, scaleX, scaleY, shearX, shearY;
        float a, b, c, d, worldX, worldY;
    };
    std::vector<Flat> bones;
    for (spine::BoneData* bone : f.plain->getBones()) {
        Flat flat{};
        flat.parent = bone->getParent() != nullptr ? bone->getParent()->getIndex() : -1;
        flat.x = bone->getX();
        flat.y = bone->getY();
        flat.rotation = bone->getRotation();
        flat.scaleX = bone->getScaleX();
        flat.scaleY = bone->getScaleY();
        flat.shearX = bone->getShearX();
        flat.shearY = bone->getShearY();
        bones.push_back(flat);
    }
    const float degRad = 3.14159265358979323846f / 180;
    for (auto _ : state) {
        for (Flat& bone : bones) {
            float rotationY = bone.rotation + 90 + bone.shearY;
            float la = std::cos((bone.rotation + bone.shearX) * degRad) * bone.scaleX;
            float lb = std::cos(rotationY * degRad) * bone.scaleY;
            float lc = std::sin((bone.rotation + bone.shearX) * degRad) * bone.scaleX;
            float ld = std::sin(rotationY * degRad) * bone.scaleY;
            if (bone.parent < 0) {
                bone.a = la;
                bone.b = lb;
                bone.c = lc;
                bone.d = ld;
                bone.worldX = bone.x;
                bone.worldY = bone.y;
                continue;
            }
            const Flat& p = bones[static_cast<size_t>(bone.parent)];
            bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
            bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
            bone.a = p.a * la + p.b * lc;
            bone.b = p.a * lb + p.b * ld;
            bone.c = p.c * la + p.d * lc;
            bone.d = p.c * lb + p.d * ld;
        }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_bone"] = benchmark::Counter(static_cast<double>(state.iterations() * bones.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlatFloor);

} // namespace

BENCHMARK_MAIN();
