// Frames of simulators against the reference model (reference.py beside this
// file, which wrote fixtures/frames.json): per case the settings, the node
// poses and frame times, and what the simulators hold and wrote after the
// frames it names: particle counts, timers, the assembler's input
// assemblers and the quads of the last buffer pair.
#include "ParticleTestSupport.h"

#include "engine/middleware/MiddlewareManager.h"
#include "engine/renderer/core/InputAssembler.h"

#include <rapidjson/document.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

using namespace particletest;
using engine::Color4B;
using engine::Vec3;

namespace {

// Parsed once, on first use, and kept until the process ends, so the pointers findCase hands out
// stay valid. A file that can't be opened gives empty text, which fails to parse and leaves a null
// document; callers test IsObject for that.
rapidjson::Document& fixture() {
    static rapidjson::Document doc = [] {
        std::ifstream in(PARTICLE_TEST_FIXTURE_DIR "/frames.json");
        std::stringstream text;
        text << in.rdbuf();
        rapidjson::Document d;
        d.Parse(text.str().c_str());
        return d;
    }();
    return doc;
}

// The names become both test parameters and test names, so each must be unique and made of
// letters, digits and underscores. With no usable fixture, one placeholder name is returned:
// findCase has no match for it, SetUp fails, and the missing file shows up as a failed test
// instead of an empty suite.
std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    const rapidjson::Document& doc = fixture();
    if (!doc.IsObject() || !doc.HasMember("cases")) return {"fixture_missing"};
    for (const auto& c : doc["cases"].GetArray()) names.emplace_back(c["name"].GetString());
    return names;
}

const rapidjson::Value* findCase(const std::string& name) {
    const rapidjson::Document& doc = fixture();
    if (!doc.IsObject() || !doc.HasMember("cases")) return nullptr;
    for (const auto& c : doc["cases"].GetArray()) {
        if (name == c["name"].GetString()) return &c;
    }
    return nullptr;
}

// JSON has no literal for infinity, so the fixture spells it as a string. Other values are read as
// doubles and rounded to float, so the exact comparisons below work in the precision the simulator
// stores.
float jsonFloat(const rapidjson::Value& v) {
    if (v.IsString() && std::string(v.GetString()) == "Infinity") return std::numeric_limits<float>::infinity();
    return static_cast<float>(v.GetDouble());
}

Vec3 vec3(const rapidjson::Value& v) { return Vec3(jsonFloat(v[0]), jsonFloat(v[1]), jsonFloat(v[2])); }

Color4B color(const rapidjson::Value& v) {
    return Color4B(uint8_t(v[0].GetInt()), uint8_t(v[1].GetInt()), uint8_t(v[2].GetInt()), uint8_t(v[3].GetInt()));
}

// Setting name -> how it reaches the simulator.
using Apply = std::function<void(ParticleSimulator*, const rapidjson::Value&)>;

// Wraps a pointer to member in a function that converts the JSON value by the member's type. With
// if constexpr, branches that don't fit T are not instantiated; int32_t members take the last one.
template <typename T>
Apply field(T ParticleSimulator::*member) {
    return [member](ParticleSimulator* s, const rapidjson::Value& v) {
        if constexpr (std::is_same<T, float>::value) {
            s->*member = jsonFloat(v);
        } else if constexpr (std::is_same<T, bool>::value) {
            s->*member = v.GetBool();
        } else if constexpr (std::is_same<T, uint64_t>::value) {
            // Read as signed, so a fixture value of -1 wraps to 18446744073709551615, the largest
            // uint64_t.
            s->*member = static_cast<uint64_t>(v.GetInt64());
        } else if constexpr (std::is_same<T, Vec3>::value) {
            s->*member = vec3(v);
        } else if constexpr (std::is_same<T, Color4B>::value) {
            s->*member = color(v);
        } else {
            s->*member = static_cast<T>(v.GetInt());
        }
    };
}

// The fixture's values go straight into the public fields, without the setters. A setting added to
// the simulator needs a row here before a case can use it, since an unknown name fails the test.
const std::map<std::string, Apply>& settings() {
    using S = ParticleSimulator;
    static const std::map<std::string, Apply> table = {
        {"gravity", field(&S::gravity)},
        {"sourcePos", field(&S::sourcePos)},
        {"posVar", field(&S::posVar)},
        {"startColor", field(&S::startColor)},
        {"startColorVar", field(&S::startColorVar)},
        {"endColor", field(&S::endColor)},
        {"endColorVar", field(&S::endColorVar)},
        {"positionType", field(&S::positionType)},
        {"emissionRate", field(&S::emissionRate)},
        {"totalParticles", field(&S::totalParticles)},
        {"duration", field(&S::duration)},
        {"emitterMode", field(&S::emitterMode)},
        {"life", field(&S::life)},
        {"lifeVar", field(&S::lifeVar)},
        {"startSize", field(&S::startSize)},
        {"startSizeVar", field(&S::startSizeVar)},
        {"endSize", field(&S::endSize)},
        {"endSizeVar", field(&S::endSizeVar)},
        {"startSpin", field(&S::startSpin)},
        {"startSpinVar", field(&S::startSpinVar)},
        {"endSpin", field(&S::endSpin)},
        {"endSpinVar", field(&S::endSpinVar)},
        {"angle", field(&S::angle)},
        {"angleVar", field(&S::angleVar)},
        {"speed", field(&S::speed)},
        {"speedVar", field(&S::speedVar)},
        {"radialAccel", field(&S::radialAccel)},
        {"radialAccelVar", field(&S::radialAccelVar)},
        {"tangentialAccel", field(&S::tangentialAccel)},
        {"tangentialAccelVar", field(&S::tangentialAccelVar)},
        {"rotationIsDir", field(&S::rotationIsDir)},
        {"startRadius", field(&S::startRadius)},
        {"startRadiusVar", field(&S::startRadiusVar)},
        {"endRadius", field(&S::endRadius)},
        {"endRadiusVar", field(&S::endRadiusVar)},
        {"rotatePerS", field(&S::rotatePerS)},
        {"rotatePerSVar", field(&S::rotatePerSVar)},
        {"aspectRatio", field(&S::aspectRatio)},
    };
    return table;
}

// Positions go through sines and cosines, which the model takes in double
// precision and rounds: a few units in the last place apart at most.
::testing::AssertionResult near(float got, float want) {
    // For a wanted 100 the tolerance is 0.001 + 0.001 = 0.002; near zero the fixed 0.001 is what
    // remains. A NaN fails, because the comparison with it is false.
    if (std::fabs(got - want) <= 1e-3f + 1e-5f * std::fabs(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " where the model has " << want;
}

class FramesTableTest : public ParticleTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        if (HasFatalFailure()) return;
        c = findCase(GetParam());
        // When this fails, googletest skips the test body, so the body may use c without a check.
        ASSERT_NE(c, nullptr) << "no case " << GetParam() << " in " PARTICLE_TEST_FIXTURE_DIR "/frames.json";
    }

    // Applies the pose listed under this frame number, if there is one; a frame without an entry
    // keeps the nodes where they were. Number 0 is the pose before the first frame.
    void pose(int frame) {
        const auto& poses = (*c)["poses"];
        const std::string key = std::to_string(frame);
        if (!poses.HasMember(key.c_str())) return;
        const auto& p = poses[key.c_str()];
        if (p.HasMember("parent")) placeParent(jsonFloat(p["parent"][0]), jsonFloat(p["parent"][1]));
        if (p.HasMember("nodes")) {
            // Each key is an emitter index as text and each value holds x, y, qz and qw, so "1":
            // [8, 4, 0, 1] puts emitter 1 at (8, 4), unturned.
            for (const auto& n : p["nodes"].GetObject()) {
                const auto& v = n.value;
                placeEmitter(std::stoi(n.name.GetString()), jsonFloat(v[0]), jsonFloat(v[1]), jsonFloat(v[2]),
                             jsonFloat(v[3]));
            }
        }
        // The emitters' unit goes away: its proxies become invalid.
        if (p.HasMember("invalidate")) pool->removeNodeData(1);
    }

    // Checks one simulator and its node's assembler against the model. Counts, flags and timers
    // must match exactly; only vertex positions get the tolerance of near.
    void expectState(const rapidjson::Value& want, ParticleSimulator* sim, CustomAssembler* assembler,
                     const std::string& where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(sim->getParticleCount(), want["count"].GetUint64());
        EXPECT_EQ(sim->active(), want["active"].GetBool());
        EXPECT_EQ(sim->isFinished(), want["finished"].GetBool());
        EXPECT_EQ(sim->getElapsed(), jsonFloat(want["elapsed"]));
        EXPECT_EQ(sim->getEmissionAccumulator(), jsonFloat(want["accumulator"]));
        EXPECT_EQ(assembler->getUseModel(), want["useModel"].GetBool());
        const engine::Mat4* world = assembler->getCustomWorldMatrix();
        if (want["world"].IsNull()) {
            EXPECT_EQ(world, nullptr);
        } else if (world == nullptr) {
            ADD_FAILURE() << "no custom world matrix";
        } else {
            for (int k = 0; k < 16; ++k) EXPECT_EQ(world->m[k], jsonFloat(want["world"][k])) << "element " << k;
        }

        const auto& ias = want["ias"].GetArray();
        // An ASSERT, as the loop below dereferences getIA(i) for each wanted index. It leaves only
        // this function, and the test goes on to the next simulator.
        ASSERT_EQ(assembler->getIACount(), ias.Size());
        for (rapidjson::SizeType i = 0; i < ias.Size(); ++i) {
            const auto& ia = ias[i];
            const engine::renderer::InputAssembler* record = assembler->getIA(i);
            const size_t pair = ia["pair"].GetUint64();
            EXPECT_EQ(record->getVertexBuffer(), mesh()->getVertexBuffer(pair)) << "input assembler " << i;
            EXPECT_EQ(record->getIndexBuffer(), mesh()->getIndexBuffer(pair)) << "input assembler " << i;
            EXPECT_EQ(record->getStart(), ia["start"].GetInt()) << "input assembler " << i;
            EXPECT_EQ(record->getCount(), ia["count"].GetInt()) << "input assembler " << i;
            EXPECT_EQ(assembler->getEffect(i), effect) << "input assembler " << i;
            // The staging bytes hold just the last pair of a frame, so quads can be listed only
            // for input assemblers on that pair. The others are checked by buffers, start, count
            // and effect.
            if (!ia.HasMember("quads")) continue;
            for (const auto& q : ia["quads"].GetArray()) {
                const size_t ordinal = q[0].GetUint64();
                const std::array<Vertex, 4> got = quad(assembler, i, ordinal);
                for (int k = 0; k < 4; ++k) {
                    const auto& v = q[1][k];
                    const std::string at =
                        "ia " + std::to_string(i) + " quad " + std::to_string(ordinal) + " vertex " + std::to_string(k);
                    EXPECT_TRUE(near(got[k].x, jsonFloat(v[0]))) << at << " x";
                    EXPECT_TRUE(near(got[k].y, jsonFloat(v[1]))) << at << " y";
                    EXPECT_EQ(got[k].u, jsonFloat(v[2])) << at;
                    EXPECT_EQ(got[k].v, jsonFloat(v[3])) << at;
                    EXPECT_EQ(got[k].rgba, v[4].GetUint()) << at << " colour";
                }
            }
        }
    }

    const rapidjson::Value* c = nullptr;
};

TEST_P(FramesTableTest, MatchesTheReferenceModel) {
    const auto& sims = (*c)["simulators"].GetArray();
    int nodes = 0;
    // Highest node index plus one: simulators on nodes 0 and 2 make three nodes, the middle one
    // without a simulator.
    for (const auto& s : sims) nodes = std::max(nodes, s["node"].GetInt() + 1);
    makeScene(nodes);
    pose(0);
    // Seeding comes before any particle of the case is born, so its draws start at a known point
    // of the sequence. 5489 is the standard default seed of std::mt19937.
    engine::seedParticleRandom(c->HasMember("seed") ? (*c)["seed"].GetUint() : 5489u);
    std::vector<ParticleSimulator*> made;
    for (const auto& spec : sims) {
        ParticleSimulator* s = simulator(spec["node"].GetInt());
        for (const auto& setting : spec["settings"].GetObject()) {
            auto apply = settings().find(setting.name.GetString());
            ASSERT_NE(apply, settings().end()) << setting.name.GetString();
            apply->second(s, setting.value);
        }
        // A case without "start" begins emitting; one with false leaves the simulator enabled but
        // idle.
        if (!spec.HasMember("start") || spec["start"].GetBool()) s->reset();
        made.push_back(s);
    }

    const auto& frames = (*c)["frames"].GetArray();
    const auto& counts = (*c)["counts"].GetArray();
    for (rapidjson::SizeType f = 0; f < frames.Size(); ++f) {
        // Frame numbers in poses and expect count from 1, while the frames and counts arrays count
        // from 0.
        const int n = static_cast<int>(f) + 1;
        pose(n);
        frame(jsonFloat(frames[f]));
        for (size_t k = 0; k < made.size(); ++k) {
            // Counts are checked after every frame, not just those in expect, so a drift from the
            // model is reported at the frame where the count first differs.
            EXPECT_EQ(made[k]->getParticleCount(), counts[f][rapidjson::SizeType(k)].GetUint64())
                << "simulator " << k << " after frame " << n;
        }
        const std::string key = std::to_string(n);
        if (!(*c)["expect"].HasMember(key.c_str())) continue;
        const auto& want = (*c)["expect"][key.c_str()];
        for (size_t k = 0; k < made.size(); ++k) {
            // Wanted states are listed by simulator but assemblers by node, so the index has to be
            // translated.
            const int node = sims[rapidjson::SizeType(k)]["node"].GetInt();
            expectState(want[rapidjson::SizeType(k)], made[k], assemblers[size_t(node)],
                        "simulator " + std::to_string(k) + " after frame " + key);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, FramesTableTest, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
