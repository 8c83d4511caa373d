// Poses under animation, constraints and the animation state against the
// Python reference: fixtures/animation.expected holds each case's steps with
// the expected world transforms after them, replayed here through both
// readers.
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

#include <cmath>
#include <map>
#include <memory>
#include <sstream>

using namespace spine;
using spinetest::SpineTest;

namespace {

using AnimationTest = SpineTest;

// Any name other than the first three gives MixBlend_Add.
MixBlend blendNamed(const std::string& name) {
    if (name == "setup") return MixBlend_Setup;
    if (name == "first") return MixBlend_First;
    if (name == "replace") return MixBlend_Replace;
    return MixBlend_Add;
}

// Turns a name into the enum value equal to its place in names, so the list must follow the enum's
// order: "percent" in {"length", "fixed", "percent"} gives 2. An unknown name fails the test but
// lets the step go on with value 0.
template <typename Mode>
Mode modeNamed(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<Mode>(i);
    ADD_FAILURE() << "unknown mode " << name;
    return static_cast<Mode>(0);
}

// Runs one case's steps on our runtime.
class Replay {
public:
    explicit Replay(bool binary) : _binary(binary) {}

    // Runs one line of the fixture, its first word already taken as op and the rest read from
    // words in a fixed order. Steps build on earlier ones: load comes first, state before the
    // steps that use the animation state, and set, add or empty on a track before entry on it.
    // Failed assertions here only leave this function; the test loop notices them afterwards.
    void step(std::istringstream& words, const std::string& op) {
        if (op == "load") {
            std::string name;
            words >> name;
            // Drops the users before what they use: the state, its data and the skeleton go before
            // the old skeleton data is replaced below.
            _state.reset();
            _stateData.reset();
            _skeleton.reset();
            std::string error;
            _data.reset(_binary ? spinetest::readBinary(spinetest::readFixture(name + ".skel"), _loader, 1, &error)
                                : spinetest::readJson(spinetest::readFixture(name + ".json"), _loader, 1, &error));
            ASSERT_NE(_data, nullptr) << error;
            _skeleton.reset(new Skeleton(_data.get()));
        } else if (op == "setup") {
            _skeleton->setToSetupPose();
        } else if (op == "world") {
            _skeleton->updateWorldTransform();
        } else if (op == "apply") {
            std::string name, blend, direction;
            float last, time, alpha;
            int loop;
            words >> name >> last >> time >> loop >> alpha >> blend >> direction;
            Animation* animation = _data->findAnimation(name.c_str());
            ASSERT_NE(animation, nullptr) << name;
            // No event list is passed, so this step checks poses alone. Any direction word but
            // "in" means mixing out.
            animation->apply(*_skeleton, last, time, loop != 0, nullptr, alpha, blendNamed(blend),
                             direction == "in" ? MixDirection_In : MixDirection_Out);
        } else if (op == "state") {
            _stateData.reset(new AnimationStateData(_data.get()));
            _state.reset(new AnimationState(_stateData.get()));
        } else if (op == "mix") {
            std::string from, to;
            float duration;
            words >> from >> to >> duration;
            _stateData->setMix(from.c_str(), to.c_str(), duration);
        } else if (op == "default") {
            float duration;
            words >> duration;
            _stateData->setDefaultMix(duration);
        } else if (op == "set" || op == "add") {
            size_t track;
            std::string name;
            int loop;
            float delay = 0;
            words >> track >> name >> loop;
            if (op == "add") words >> delay;
            // Remembers the newest entry of the track, so that following entry steps can adjust it
            // before the state is updated or applied.
            _last[track] = op == "set" ? _state->setAnimation(track, name.c_str(), loop != 0)
                                       : _state->addAnimation(track, name.c_str(), loop != 0, delay);
            ASSERT_NE(_last[track], nullptr);
        } else if (op == "empty") {
            size_t track;
            float duration;
            words >> track >> duration;
            _last[track] = _state->setEmptyAnimation(track, duration);
        } else if (op == "entry") {
            size_t track;
            std::string field, value;
            words >> track >> field >> value;
            TrackEntry* entry = _last[track];
            if (field == "blend") entry->setMixBlend(blendNamed(value));
            if (field == "alpha") entry->setAlpha(std::stof(value));
            if (field == "hold") entry->setHoldPrevious(value == "1");
        } else if (op == "update") {
            float delta;
            words >> delta;
            _state->update(delta);
        } else if (op == "stateapply") {
            _state->apply(*_skeleton);
        } else if (op == "pathshape") {
            std::string slot, name;
            int closed, constantSpeed;
            words >> slot >> name >> closed >> constantSpeed;
            // The cast gives null both for a missing attachment and for one that is not a path, so
            // the one assertion covers both.
            auto* path = dynamic_cast<PathAttachment*>(_skeleton->getAttachment(slot.c_str(), name.c_str()));
            ASSERT_NE(path, nullptr);
            path->setClosed(closed != 0);
            path->setConstantSpeed(constantSpeed != 0);
        } else if (op == "pathdata") {
            std::string name, position, spacing, rotate;
            float rotation;
            words >> name >> position >> spacing >> rotate >> rotation;
            // Held by reference, so the setters below change the constraint's own data and not a
            // copy.
            PathConstraintData& data = _skeleton->findPathConstraint(name.c_str())->getData();
            data.setPositionMode(modeNamed<PositionMode>({"fixed", "percent"}, position));
            data.setSpacingMode(modeNamed<SpacingMode>({"length", "fixed", "percent"}, spacing));
            data.setRotateMode(modeNamed<RotateMode>({"tangent", "chain", "chainScale"}, rotate));
            data.setOffsetRotation(rotation);
        } else if (op == "pathvalues") {
            std::string name;
            float position, spacing, rotateMix, translateMix;
            words >> name >> position >> spacing >> rotateMix >> translateMix;
            PathConstraint* constraint = _skeleton->findPathConstraint(name.c_str());
            constraint->setPosition(position);
            constraint->setSpacing(spacing);
            constraint->setRotateMix(rotateMix);
            constraint->setTranslateMix(translateMix);
        } else {
            // Fatal, so a misspelt step stops the test instead of leaving later checks to compare
            // a wrong pose.
            FAIL() << "unknown step " << op;
        }
    }

    // "bone NAME a b c d x y" or "local NAME x y rotation scaleX scaleY shearX shearY".
    void expect(std::istringstream& words, const std::string& kind, double tolerance) {
        std::string name;
        words >> name;
        Bone* bone = _skeleton->findBone(name.c_str());
        ASSERT_NE(bone, nullptr) << name;
        std::vector<float> actual;
        if (kind == "bone") {
            actual = {bone->getA(), bone->getB(), bone->getC(), bone->getD(), bone->getWorldX(), bone->getWorldY()};
        } else {
            actual = {bone->getX(),      bone->getY(),      bone->getRotation(), bone->getScaleX(),
                      bone->getScaleY(), bone->getShearX(), bone->getShearY()};
        }
        for (size_t k = 0; k < actual.size(); ++k) {
            double expected;
            words >> expected;
            // For a local rotation, 179.99 against -179.99 differs by 359.98 here; the remainder
            // makes that -0.02, and its absolute value 0.02 is what gets compared.
            double difference = std::fabs(actual[k] - expected);
            // Angles compare modulo whole turns.
            if (kind == "local" && k == 2) difference = std::fabs(std::remainder(difference, 360.0));
            // The tolerance is absolute for expected values up to 1 in size and relative above:
            // with 1e-4, an expected 0.3 allows 0.0001 and an expected 250 allows 0.025. A NaN
            // result fails, as no comparison with it holds.
            EXPECT_LE(difference, tolerance * std::max(1.0, std::fabs(expected)))
                << kind << " " << name << " value " << k << ": " << actual[k] << " against " << expected;
        }
    }

private:
    bool _binary;
    // Members are destroyed in reverse order, so the state goes before its data, the skeleton
    // before the skeleton data, and the loader after them all.
    spinetest::PlainLoader _loader;
    std::unique_ptr<SkeletonData> _data;
    std::unique_ptr<Skeleton> _skeleton;
    std::unique_ptr<AnimationStateData> _stateData;
    std::unique_ptr<AnimationState> _state;
    // Latest entry per track, not owned here. Looking up a track that has none yet yields null.
    std::map<size_t, TrackEntry*> _last;
};

// Every case of the reference, from JSON and from binary data.
TEST_F(AnimationTest, PosesMatchTheReference) {
    // Both formats replay the same file against the same numbers, so a difference between the two
    // readers shows up as a failure in one of them.
    for (bool binary : {false, true}) {
        std::istringstream lines(spinetest::readFixture("animation.expected"));
        std::string line, caseName;
        std::unique_ptr<Replay> replay;
        // Stays in force until a tolerance line changes it, also across cases, and starts again at
        // this value for the second format.
        double tolerance = 1e-4;
        size_t cases = 0, checks = 0;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string op;
            words >> op;
            if (op == "case") {
                // Skips the five characters of "case " and keeps the rest of the line as the name.
                caseName = line.substr(5);
                // A new Replay per case keeps poses, mixes and track entries from leaking into the
                // next. The fixture must open with a case line, as the other steps use this
                // object.
                replay.reset(new Replay(binary));
                ++cases;
                continue;
            }
            // Lives until the end of this pass of the loop, so a failure inside step or expect
            // also reports the case, the format and the fixture line.
            SCOPED_TRACE(caseName + (binary ? " (binary)" : " (json)") + ": " + line);
            if (op == "tolerance") {
                words >> tolerance;
            } else if (op == "bone" || op == "local") {
                replay->expect(words, op, tolerance);
                ++checks;
            } else if (op != "expect") {
                replay->step(words, op);
            }
            // A fatal assertion inside step or expect returns only from that call, so the loop has
            // to stop here itself.
            if (HasFatalFailure()) return;
        }
        // Lower bounds per format, so that an empty or cut-off fixture cannot pass by checking
        // almost nothing.
        EXPECT_GE(cases, 50u);
        EXPECT_GE(checks, 500u);
    }
}

} // namespace
