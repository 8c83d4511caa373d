// The simulator's states and callbacks, the shared record pool, what a frame
// does when something it needs is missing or changes under a callback, and
// the shapes the drawn quads take.
#include "ParticleTestSupport.h"

#include "engine/middleware/MiddlewareManager.h"
#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/flow/Assembler.h"
#include "tests/support/OutputCapture.h"

#include <cmath>
#include <functional>

namespace particletest {
// Heap allocations made between this call and stopCountingAllocations are what the latter returns,
// so only the code under test belongs between the two.
void startCountingAllocations();
size_t stopCountingAllocations();
} // namespace particletest

using namespace particletest;
using engine::particlePoolSize;
using engine::middleware::MiddlewareManager;

namespace {

// At 40 a second and this frame time, one particle is born in every frame
// from the second on (the accumulator must pass the interval).
constexpr float kFrame = 0.025f;

// Calls of a simulator's two callbacks.
struct Calls {
    // How often each callback ran since this object was made. Each table case uses a fresh Calls,
    // so the counts start at 0.
    int stops = 0;
    int finishes = 0;
    // Extra work for the stop callback, run after the count. It may stay empty: attach tests it
    // first, because calling an empty std::function throws.
    std::function<void()> onStop;
    // Both callbacks capture this object, so it must outlive them. A simulator that lives longer
    // has to have its callbacks cleared before the Calls goes out of scope.
    void attach(ParticleSimulator* s) {
        s->setStopCallback([this] {
            ++stops;
            if (onStop) onStop();
        });
        s->setFinishedCallback([this] { ++finishes; });
    }
};

// Two emitter nodes in one scene, at (8, 8) and (24, 24). The tests use node 0 for most work and
// node 1 as the second simulator's node or as something else to bind.
class LifecycleTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure is
        // looked up here before the scene is built on it.
        if (HasFatalFailure()) return;
        makeScene(2);
        placeEmitter(0, 8, 8);
        placeEmitter(1, 24, 24);
    }

public:
    using ParticleTest::frame;
    // A simulator on emitter k emitting 40 a second, each living `life`.
    ParticleSimulator* emitting(int k, float life = 1) {
        // The limit of 1000 is far above what the frame counts used here can emit, so only rate
        // and life decide how many are alive. After n frames from a reset, n - 1 have been born: 6
        // frames give 5.
        ParticleSimulator* s = simulator(k);
        s->emissionRate = 40;
        s->totalParticles = 1000;
        s->life = life;
        s->startSize = 4;
        return s;
    }
    // Public because the case lambdas call it through a LifecycleTest&, which C++ refuses for a
    // protected member when the caller is in the derived test class.
    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) frame(dt);
    }
};

// Runs each scenario on node 0 with counting callbacks, then compares the end state, both call
// counts and the live particles with the row.
TEST_F(LifecycleTest, StatesAndCallbacks) {
    struct Case {
        const char* name;
        std::function<void(ParticleSimulator*, LifecycleTest&)> run;
        bool stopInStopCallback;
        bool finished;
        // The expected values stand in the order finished, finishes, stops, count in each row,
        // after the flag for stopping inside the callback.
        int finishes;
        int stops;
        size_t count;
    };
    const Case cases[] = {
        // Defaults emit nothing and never finish, even with nothing alive.
        {"idle", [](ParticleSimulator*, LifecycleTest& t) { t.frames(5); }, false, false, 0, 0, 0},
        {"stopped at once finishes in the next frame, once",
         [](ParticleSimulator* s, LifecycleTest& t) {
             // Nothing is alive, so the next frame can finish at once; the three frames after it
             // show that the finished callback is not repeated.
             s->stop();
             t.frames(4);
         },
         false, true, 1, 0, 0},
        {"draining finishes when the last particle dies",
         [](ParticleSimulator* s, LifecycleTest& t) {
             // A particle also ages in the frame it is born in. The one from frame 10 has aged 39
             // times after 38 more frames: 0.99 - 39 * 0.025 = 0.015 s left, less than the one
             // further frame takes away.
             s->life = 0.99f;
             s->reset();
             t.frames(10);
             s->stop();
             t.frames(38);
             EXPECT_FALSE(s->isFinished()); // the last one, born in frame 10, has 0.015 s left
             EXPECT_EQ(s->getParticleCount(), 1u);
             t.frames(1);
         },
         false, true, 1, 0, 0},
        {"reset drops live particles without finishing",
         [](ParticleSimulator* s, LifecycleTest& t) {
             s->reset();
             t.frames(6);
             ASSERT_EQ(s->getParticleCount(), 5u);
             const size_t pooled = particlePoolSize();
             // The reset comes before any frame could see the stopped state, so no finish is
             // reported, and the 5 live records go back to the pool at once.
             s->stop();
             s->reset();
             EXPECT_EQ(particlePoolSize(), pooled + 5);
             EXPECT_TRUE(s->active());
         },
         false, false, 0, 0, 0},
        {"reset after finishing emits and finishes again",
         [](ParticleSimulator* s, LifecycleTest& t) {
             // Finishes once here, then again after the second stop: the 45 frames last 1.125 s,
             // longer than the 1 s the youngest particle lives. That makes the two finishes
             // expected.
             s->stop();
             t.frames(2);
             s->reset();
             t.frames(4);
             EXPECT_EQ(s->getParticleCount(), 3u);
             s->stop();
             t.frames(45);
         },
         false, true, 2, 0, 0},
        {"duration -1 never calls the stop callback",
         [](ParticleSimulator* s, LifecycleTest& t) {
             s->reset();
             t.frames(20);
         },
         false, false, 0, 0, 19},
        {"duration 0 calls it from the first frame with time until stopped",
         [](ParticleSimulator* s, LifecycleTest& t) {
             // The frame of length 0 does not call it, the next three call it once each, and after
             // stop() it stays silent. The callback alone does not end emission: the two particles
             // born in frames 2 and 3 are still alive, so nothing has finished.
             s->duration = 0;
             s->reset();
             t.frame(0);
             t.frames(3);
             s->stop();
             t.frames(3);
         },
         false, false, 0, 3, 2},
        {"rate 0 keeps the clock still",
         [](ParticleSimulator* s, LifecycleTest& t) {
             // With duration 0 a running clock would call the stop callback in every frame, so the
             // expected 0 stops also rest on the clock standing still.
             s->duration = 0;
             s->emissionRate = 0;
             s->reset();
             t.frames(5);
             EXPECT_EQ(s->getElapsed(), 0.0f);
         },
         false, false, 0, 0, 0},
        {"no stop callback: emission goes on past the duration",
         [](ParticleSimulator* s, LifecycleTest& t) {
             // Takes away the counting callback attached by the loop. Nine frames last 0.225 s,
             // well past 0.05 s, and still give the full 8 particles.
             s->duration = 0.05f;
             s->setStopCallback(nullptr);
             s->reset();
             t.frames(9);
         },
         false, false, 0, 0, 8},
        // Its third frame passes the duration; what it emitted dies at once.
        {"a stop callback that stops, as its owner should",
         [](ParticleSimulator* s, LifecycleTest& t) {
             // A life of 0.02 s is shorter than a frame, so particles die in the frame they are
             // born in. Once the callback has stopped the simulator nothing is left alive and it
             // finishes, once.
             s->duration = 0.05f;
             s->life = 0.02f;
             s->reset();
             t.frames(6);
         },
         true, true, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSimulator* s = emitting(0);
        Calls calls;
        calls.attach(s);
        if (c.stopInStopCallback) calls.onStop = [s] { s->stop(); };
        c.run(s, *this);
        // An ASSERT inside a case's lambda leaves only the lambda, so the test has to end itself
        // here.
        if (HasFatalFailure()) return;
        EXPECT_EQ(s->isFinished(), c.finished);
        EXPECT_EQ(calls.finishes, c.finishes);
        EXPECT_EQ(calls.stops, c.stops);
        EXPECT_EQ(s->getParticleCount(), c.count);
        // The callbacks point into calls, which dies at the end of this iteration, so they are
        // removed before the simulator is disabled.
        s->setStopCallback(nullptr);
        s->setFinishedCallback(nullptr);
        s->onDisable();
    }
}

TEST_F(LifecycleTest, CallbacksMayReplaceOrClearThemselvesWhileTheyRun) {
    ParticleSimulator* s = emitting(0);
    s->duration = 0;
    int first = 0, second = 0;
    // The running closure replaces itself, and the inner one clears itself, so the simulator must
    // not depend on the stored callback staying in place during the call. With duration 0 each of
    // the four frames could call it, yet each closure may run only once.
    s->setStopCallback([&] {
        ++first;
        s->setStopCallback([&] {
            ++second;
            s->setStopCallback(nullptr);
        });
    });
    s->reset();
    frames(4);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(LifecycleTest, DirectEmissionIgnoresStateAndLimit) {
    ParticleSimulator* s = simulator(0);
    s->life = 5;
    // No reset has been made, so the simulator is idle; a particle emitted by hand is kept all the
    // same.
    s->emitParticle(engine::Vec3(10, 20, 0));
    EXPECT_EQ(s->getParticleCount(), 1u); // idle: still there
    s->totalParticles = 1;
    s->emissionRate = 1000;
    // Drops the first particle, so the frame emits from zero. Rate 1000 would allow far more in
    // 0.025 s, but the limit of 1 holds until emitParticle goes past it.
    s->reset();
    frame(kFrame);
    s->emitParticle(engine::Vec3(10, 20, 0));
    EXPECT_EQ(s->getParticleCount(), 2u); // over the limit
    // The newest particle is last in the list, so back() is the one just emitted by hand.
    EXPECT_EQ(s->getParticles().back()->birthPosition.x, 10.0f);
    EXPECT_EQ(s->getParticles().back()->birthPosition.y, 20.0f);
}

TEST_F(LifecycleTest, LiveParticlesStopAtTheBoundWithOneLogLine) {
    ParticleSimulator* s = simulator(0);
    // Limit, rate and life are all set out of the way: 1e9 a second would give 25 million in one
    // frame and none die, so only kMaxLiveParticles can hold the count.
    s->totalParticles = 4294967295u;
    s->emissionRate = 1e9f;
    s->life = 1e9f;
    s->reset();
    testsupport::OutputCapture capture;
    frames(6);
    EXPECT_EQ(s->getParticleCount(), ParticleSimulator::kMaxLiveParticles);
    s->emitParticle(engine::Vec3(10, 20, 0));
    EXPECT_EQ(s->getParticleCount(), ParticleSimulator::kMaxLiveParticles);
    // The whole output is compared, so the later frames at the bound and the refused emitParticle
    // must not log a second line.
    EXPECT_EQ(capture.out(), "ParticleSimulator: 65532 live particles, the most one simulator keeps: no more are "
                             "emitted until some die\n");
    // Every live particle is still drawn, one input assembler per 16,383.
    const CustomAssembler* a = assemblers[0];
    // 4 * 16,383 = 65,532, so the four input assemblers are exactly full, with six indices for
    // each quad.
    ASSERT_EQ(a->getIACount(), 4u);
    for (size_t ia = 0; ia < 4; ++ia) EXPECT_EQ(a->getIA(ia)->getCount(), 6 * 16383);
}

TEST_F(LifecycleTest, RecordsComeBackThroughTheSharedPool) {
    // A record that dies in one simulator's frame is born again in the next
    // simulator's, in the same frame.
    ParticleSimulator* a = simulator(0);
    // Shorter than the frame, so this particle dies in the frame below, before the second
    // simulator has its turn.
    a->life = 0.01f;
    a->emitParticle(engine::Vec3());
    engine::Particle* record = a->getParticles()[0];
    ParticleSimulator* b = emitting(1);
    b->totalParticles = 1;
    b->emissionRate = 1000;
    b->reset();
    frame(kFrame);
    EXPECT_EQ(a->getParticleCount(), 0u);
    ASSERT_EQ(b->getParticleCount(), 1u);
    // The same address shows the record was reused: the pool hands out the record given back last.
    EXPECT_EQ(b->getParticles()[0], record);
    EXPECT_FALSE(record->pooled);

    // Records given back are in the zero state.
    engine::Particle* p = engine::takeParticle();
    // Spoils fields on purpose, so that the checks after recycling show them put back. The zero
    // state is not all zeros: color.a returns to 255 and colorRate.a to 1.
    p->size = 3;
    p->color.r = 9;
    p->colorRate.a = 7;
    engine::recycleParticle(p);
    EXPECT_TRUE(p->pooled);
    EXPECT_EQ(p->size, 0.0f);
    EXPECT_EQ(p->color.r, 0);
    EXPECT_EQ(p->color.a, 255);
    EXPECT_EQ(p->colorRate.a, 1.0f);
    EXPECT_EQ(engine::takeParticle(), p);
    EXPECT_FALSE(p->pooled);
    // Given back again before the pool size is read below, so the record is not lost and the
    // comparison starts from a settled pool.
    engine::recycleParticle(p);

    // A destroyed simulator's live records are freed, not pooled.
    const size_t before = particlePoolSize();
    // Taken out of the fixture's list first, so the list keeps no pointer to the simulator
    // released on the next line.
    simulators.erase(std::find(simulators.begin(), simulators.end(), b));
    b->release();
    EXPECT_EQ(particlePoolSize(), before);
}

TEST_F(LifecycleTest, BindingKeepsOneReferenceAndRebindingTheSameChangesNothing) {
    ParticleSimulator* s = simulator(0);
    NodeProxy* n = emitters[0];
    // Read after simulator(0) has bound node and effect, so both counts already include the
    // simulator's own reference. That is why letting go gives one less below.
    const unsigned nodeRefs = n->getReferenceCount();
    const unsigned effectRefs = effect->getReferenceCount();
    s->bindNodeProxy(n);
    s->setEffect(effect);
    EXPECT_EQ(n->getReferenceCount(), nodeRefs);
    EXPECT_EQ(effect->getReferenceCount(), effectRefs);
    s->bindNodeProxy(emitters[1]);
    s->setEffect(nullptr);
    EXPECT_EQ(n->getReferenceCount(), nodeRefs - 1);
    EXPECT_EQ(effect->getReferenceCount(), effectRefs - 1);
    // The render order follows the bound node's traversal order, and is 0 without a node.
    EXPECT_EQ(s->getRenderOrder(), emitters[1]->getTraversalOrder());
    s->bindNodeProxy(nullptr);
    EXPECT_EQ(s->getRenderOrder(), 0u);
}

// Whatever a frame lacks, it leaves the assembler as it was; a script's
// render outside the manager's pass only clears it and sets the effect.
TEST_F(LifecycleTest, FramesWithoutWhatTheyNeedLeaveTheAssemblerAlone) {
    // A life of 5 s outlasts the whole test, so the count changes only by births: four frames give
    // 3 particles and 3 * 6 = 18 indices.
    ParticleSimulator* s = emitting(0, 5);
    s->reset();
    frames(4);
    CustomAssembler* a = assemblers[0];
    const size_t count = s->getParticleCount();
    ASSERT_EQ(count, 3u);
    ASSERT_EQ(a->getIACount(), 1u);
    const int32_t drawn = a->getIA(0)->getCount();
    ASSERT_EQ(drawn, 18);
    struct Case {
        const char* name;
        // spoil takes one thing away and mend puts it back. No frame runs after mend, so each case
        // starts from the same 3 particles.
        std::function<void()> spoil, mend;
    };
    auto* other = new engine::renderer::Assembler();
    owned.push_back(other);
    // A copy, because the first case overwrites the simulator's own coordinates.
    const std::vector<float> uvs = s->getUVs();
    const Case cases[] = {
        {"four UVs",
         [&] {
             s->updateUVs({0, 0, 1, 0});
         },
         [&] { s->updateUVs(uvs); }},
        {"no effect", [&] { s->setEffect(nullptr); }, [&] { s->setEffect(effect); }},
        {"no node", [&] { s->bindNodeProxy(nullptr); }, [&] { s->bindNodeProxy(emitters[0]); }},
        {"no assembler", [&] { emitters[0]->clearAssembler(); }, [&] { emitters[0]->setAssembler(a); }},
        {"another kind of assembler", [&] { emitters[0]->setAssembler(other); }, [&] { emitters[0]->setAssembler(a); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        // Had these frames run, three more particles would have been born and the count would be
        // 6.
        frames(3);
        EXPECT_EQ(s->getParticleCount(), count) << "nothing aged or emitted";
        EXPECT_EQ(a->getIACount(), 1u);
        EXPECT_EQ(a->getIA(0)->getCount(), drawn);
        c.mend();
    }

    // Called directly, not by the manager: the quads are cleared and the effect set, but no time
    // passes for the particles.
    s->render(kFrame);
    EXPECT_EQ(a->getIACount(), 0u);
    EXPECT_EQ(a->getEffect(0), effect);
    EXPECT_EQ(s->getParticleCount(), count);
    frame(kFrame);
    ASSERT_EQ(a->getIACount(), 1u);
    // The manager's next frame carries on where the last full one stopped: one birth, 4 particles,
    // 24 indices.
    EXPECT_EQ(a->getIA(0)->getCount(), int32_t(count + 1) * 6);
}

// The simulator keeps the node's assembler between frames: one the node is
// given later draws the next frame, the earlier one is left as it was.
TEST_F(LifecycleTest, AnAssemblerTheNodeGetsLaterDrawsTheNextFrame) {
    ParticleSimulator* s = emitting(0, 5);
    s->reset();
    frames(4);
    CustomAssembler* first = assemblers[0];
    ASSERT_EQ(first->getIACount(), 1u);
    const int32_t drawn = first->getIA(0)->getCount();
    auto* second = new CustomAssembler();
    owned.push_back(second);
    emitters[0]->setAssembler(second);
    // The particles belong to the simulator, so the fourth joins the three already alive and the
    // new assembler gets 24 indices at once, while the first keeps its 18.
    frame(kFrame);
    ASSERT_EQ(second->getIACount(), 1u);
    EXPECT_EQ(second->getIA(0)->getCount(), drawn + 6);
    EXPECT_EQ(second->getEffect(0), effect);
    EXPECT_EQ(first->getIA(0)->getCount(), drawn);
    emitters[0]->setAssembler(first);
    frame(kFrame);
    EXPECT_EQ(first->getIA(0)->getCount(), drawn + 12);
}

// A stop callback runs in the middle of the frame: whatever it changes, the
// rest of the frame works from what is bound after it.
TEST_F(LifecycleTest, AStopCallbackMayChangeWhatTheFrameDrawsWith) {
    ParticleSimulator* s = emitting(0, 5);
    s->duration = 0.05f;
    s->reset();
    // Two frames bring the clock up to the 0.05 s duration without passing it, so the next frame
    // is the one that calls the callback.
    frames(2);
    struct Case {
        const char* name;
        std::function<void()> inside;
        // Input assemblers left on node 0's assembler after the frame. It is read there in every
        // case, so binding the other node also gives 0.
        size_t iaCount;
    };
    const std::vector<float> uvs = s->getUVs();
    const Case cases[] = {
        {"shorter UVs",
         [&] {
             s->updateUVs({1, 2});
         },
         0},
        {"other UVs",
         [&] {
             s->updateUVs({0, 0, 0, 0, 0, 0, 0, 0});
         },
         1},
        {"a reset", [&] { s->reset(); }, 1},
        {"no node", [&] { s->bindNodeProxy(nullptr); }, 0},
        {"the other node", [&] { s->bindNodeProxy(emitters[1]); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->setStopCallback(c.inside);
        frame(kFrame);
        // Removed before the state is put back. The reset and two frames then lead to the same
        // point just before the duration for the next case.
        s->setStopCallback(nullptr);
        EXPECT_EQ(assemblers[0]->getIACount(), c.iaCount);
        s->updateUVs(uvs);
        s->bindNodeProxy(emitters[0]);
        s->reset();
        frames(2);
    }
}

TEST_F(LifecycleTest, AWarmFrameAllocatesNothing) {
    // A life of 0.5 s is 20 frames, so the 40 warm-up frames let the first particles die and their
    // records come round again before counting starts.
    ParticleSimulator* a = emitting(0, 0.5f);
    ParticleSimulator* b = emitting(1, 0.5f);
    a->reset();
    b->reset();
    // Steady state: as many born as die each frame, pool and lists at size.
    frames(40);
    // Fetched before counting starts, and rendered directly below, so that only the frames
    // themselves are measured.
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    startCountingAllocations();
    for (int i = 0; i < 20; ++i) manager->render(kFrame);
    EXPECT_EQ(stopCountingAllocations(), 0u);
    // Guards against an empty result: no allocations would mean little if nothing were alive.
    EXPECT_GT(a->getParticleCount(), 0u);
}

// The shapes the quads take, checked on the drawn vertices themselves.
TEST_F(LifecycleTest, QuadShapes) {
    struct Case {
        const char* name;
        // set runs before the particle is emitted, check on the first quad drawn after one frame.
        std::function<void(ParticleSimulator*)> set;
        std::function<void(const std::array<Vertex, 4>&)> check;
    };
    const Case cases[] = {
        {"radius mode without change sits at (-100, 0) from its birth",
         [](ParticleSimulator* s) {
             s->emitterMode = 1;
             s->startRadius = 100;
             s->endRadius = -1;
         },
         [](const std::array<Vertex, 4>& q) {
             // Corners 0 and 3 lie opposite each other, so their mean is the centre: the node's 8
             // minus the radius 100 gives x = -92.
             EXPECT_FLOAT_EQ((q[0].x + q[3].x) / 2, 8 - 100.0f);
             EXPECT_FLOAT_EQ((q[0].y + q[3].y) / 2, 8);
         }},
        {"aspect ratio 2: 10 wide, 5 high",
         [](ParticleSimulator* s) {
             // The size is the longer side. Ratio 2 keeps the width at 10 and halves the height;
             // ratio 0.5 keeps the height at 10 and halves the width.
             s->startSize = 10;
             s->endSize = -1;
             s->aspectRatio = 2;
         },
         [](const std::array<Vertex, 4>& q) {
             EXPECT_FLOAT_EQ(q[1].x - q[0].x, 10);
             EXPECT_FLOAT_EQ(q[2].y - q[0].y, 5);
         }},
        {"aspect ratio 0.5: 5 wide, 10 high",
         [](ParticleSimulator* s) {
             s->startSize = 10;
             s->endSize = -1;
             s->aspectRatio = 0.5f;
         },
         [](const std::array<Vertex, 4>& q) {
             EXPECT_FLOAT_EQ(q[1].x - q[0].x, 5);
             EXPECT_FLOAT_EQ(q[2].y - q[0].y, 10);
         }},
        {"rotation follows a motion at 90 degrees: the quad's x axis points up",
         [](ParticleSimulator* s) {
             s->startSize = 10;
             s->endSize = -1;
             s->aspectRatio = 2;
             s->angle = 90;
             s->speed = 30;
             s->rotationIsDir = true;
         },
         [](const std::array<Vertex, 4>& q) {
             // The side from corner 0 to corner 1 is the quad's width. Turned by 90 degrees it
             // goes from (10, 0) to (0, 10), within a tolerance for float sine and cosine.
             EXPECT_NEAR(q[1].x - q[0].x, 0, 1e-4);
             EXPECT_NEAR(q[1].y - q[0].y, 10, 1e-4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSimulator* s = simulator(0);
        s->life = 5;
        s->startSize = 4;
        s->setStartColorVar(0, 0, 0, 0);
        c.set(s);
        // The simulator is idle, so this is the only particle and its quad is the first one.
        s->emitParticle(engine::Vec3(8, 8, 0));
        frame(kFrame);
        ASSERT_EQ(assemblers[0]->getIACount(), 1u);
        c.check(quad(assemblers[0], 0, 0));
        s->onDisable();
        // Lets go of node 0, which the next case uses again.
        s->bindNodeProxy(nullptr);
    }
}

// The emitter angle is the z angle of the node's rotation, folded into
// [-90, 90]: a node turned by 120 degrees emits along 60.
TEST_F(LifecycleTest, ATurnedNodeEmitsAlongItsFoldedAngle) {
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        // A rotation quaternion about z holds the sine and cosine of half the angle, so 60 degrees
        // here turns the node by 120.
        const float half = float(M_PI) / 3; // 120 degrees
        placeEmitter(0, 8, 8, std::sin(half), std::cos(half));
        ParticleSimulator* s = emitting(0, 5);
        s->positionType = type;
        s->speed = 50;
        s->reset();
        frames(2);
        ASSERT_EQ(s->getParticleCount(), 1u);
        const engine::Vec3 v = s->getParticles()[0]->velocity;
        // The fold mirrors the angle, 180 - 120 = 60; taking off 180 would give -60. The
        // velocity's direction shows which was used, for both position types.
        EXPECT_NEAR(std::atan2(v.y, v.x) * 180 / M_PI, 60, 1e-3);
        s->onDisable();
    }
}

} // namespace
