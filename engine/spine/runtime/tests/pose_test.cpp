// Setup poses against the Python reference, the update cache and the
// skeleton's own members.
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

using namespace spine;
using spinetest::SpineTest;

namespace {

using PoseTest = SpineTest;

// Checks posed skeletons against stored numbers, then the order of the update list and the
// skeleton's lookups, skins, attachments and clock. readPoses turns a pose fixture into blocks,
// each holding one skeleton position and scale with six world numbers per bone. The reference test
// applies a block to the skeleton, recomputes the world transform and passes both to expectPose.
// cacheNames flattens the update list into strings so that order and absence can be compared. Each
// test keeps its SkeletonData in a unique_ptr declared before the Skeleton that points to it, so
// the data is destroyed last.
struct ExpectedPose {
    float x, y, scaleX, scaleY;
    // Rows stay in file order, and expectPose matches them to the skeleton's bones by index, so
    // the fixture has to list bones in skeleton order.
    std::vector<std::pair<std::string, std::vector<double>>> bones;
};

// Parses line by line: a "skeleton" line opens a block and every other line that is neither empty
// nor a # comment adds a bone to the newest block. A fixture must therefore start with a skeleton
// line, as poses.back() needs an element. Fields split on whitespace, so a bone name has to be a
// single word.
std::vector<ExpectedPose> readPoses(const std::string& name) {
    std::vector<ExpectedPose> poses;
    std::istringstream in(spinetest::readFixture(name + ".pose"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string head;
        fields >> head;
        if (head == "skeleton") {
            poses.emplace_back();
            fields >> poses.back().x >> poses.back().y >> poses.back().scaleX >> poses.back().scaleY;
            continue;
        }
        // The six numbers start at 0, so a row that ends early keeps 0 for the rest.
        std::vector<double> values(6);
        for (double& v : values) fields >> v;
        poses.back().bones.emplace_back(head, values);
    }
    return poses;
}

// The bone count is asserted first because the loop indexes both lists together. A failed ASSERT
// leaves only this helper, so the caller goes on with its next pose.
void expectPose(Skeleton& skeleton, const ExpectedPose& pose) {
    ASSERT_EQ(skeleton.getBones().size(), pose.bones.size());
    for (size_t i = 0; i < pose.bones.size(); ++i) {
        Bone* bone = skeleton.getBones()[i];
        const auto& expected = pose.bones[i];
        EXPECT_EQ(spinetest::str(bone->getData().getName()), expected.first);
        // The order here has to match the columns of a fixture row: a, b, c, d, world x, world y.
        const float actual[6] = {bone->getA(), bone->getB(),      bone->getC(),
                                 bone->getD(), bone->getWorldX(), bone->getWorldY()};
        // The tolerance is absolute for small values and relative for large ones: an expected 0.5
        // allows 0.0001, an expected 250 allows 0.025.
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(actual[k], expected.second[k], 1e-4 * std::max(1.0, std::fabs(expected.second[k])))
                << expected.first << " value " << k << " under skeleton scale " << pose.scaleX << ", " << pose.scaleY;
    }
}

// Every transform mode under rotated, scaled, sheared and reflected parents,
// through both readers, against the reference's numbers.
TEST_F(PoseTest, SetupPosesMatchTheReference) {
    for (const char* name : {"modes", "chain"}) {
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(name) + (binary ? " binary" : " json"));
            spinetest::PlainLoader loader;
            std::string error;
            std::unique_ptr<SkeletonData> data(
                binary ? spinetest::readBinary(spinetest::readFixture(std::string(name) + ".skel"), loader, 1, &error)
                       : spinetest::readJson(spinetest::readFixture(std::string(name) + ".json"), loader, 1, &error));
            ASSERT_NE(data, nullptr) << error;
            Skeleton skeleton(data.get());
            std::vector<ExpectedPose> poses = readPoses(name);
            // Without a minimum count, an empty pose list would let the loop below pass with
            // nothing compared.
            ASSERT_GE(poses.size(), 2u);
            for (const ExpectedPose& pose : poses) {
                // One skeleton serves all blocks, so each pass sets position and scale anew,
                // restores the setup pose and only then recomputes the world values that are
                // compared.
                skeleton.setPosition(pose.x, pose.y);
                skeleton.setScaleX(pose.scaleX);
                skeleton.setScaleY(pose.scaleY);
                skeleton.setToSetupPose();
                skeleton.updateWorldTransform();
                expectPose(skeleton, pose);
            }
        }
    }
}

// The y-down flag is one process-wide value that no pose reads; the skeleton's
// scale getter reports it.
TEST_F(PoseTest, YDownChangesNoTransform) {
    spinetest::PlainLoader loader;
    std::unique_ptr<SkeletonData> data(spinetest::readJson(spinetest::readFixture("chain.json"), loader));
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data.get());
    // A scale other than 1 shows that the getter flips the sign and keeps the size: 1.5 becomes
    // -1.5 under the flag.
    skeleton.setScaleY(1.5f);
    skeleton.updateWorldTransform();
    std::vector<float> before;
    for (Bone* b : skeleton.getBones()) before.insert(before.end(), {b->getA(), b->getD(), b->getWorldY()});
    // The flag is shared by the whole process, so the test first makes sure that no earlier code
    // left it on; otherwise "before" would not be a y-up sample.
    ASSERT_FALSE(Bone::isYDown());
    Bone::setYDown(true);
    EXPECT_TRUE(Bone::isYDown());
    EXPECT_EQ(skeleton.getScaleY(), -1.5f);
    skeleton.updateWorldTransform();
    std::vector<float> after;
    for (Bone* b : skeleton.getBones()) after.insert(after.end(), {b->getA(), b->getD(), b->getWorldY()});
    // Restored before the remaining checks so that later tests start with the flag off. Nothing
    // between the switch and this line returns early, since EXPECT failures let the test run on.
    Bone::setYDown(false);
    // Exact float comparison is intended: the same inputs must give identical results, not merely
    // close ones.
    EXPECT_EQ(before, after);
    EXPECT_EQ(skeleton.getScaleY(), 1.5f);
}

// Reads the list as it stands, without rebuilding it. Bones appear under their plain names and
// constraints with a kind prefix, so a bone and a constraint of the same name stay distinct.
std::vector<std::string> cacheNames(Skeleton& skeleton) {
    std::vector<std::string> names;
    for (Updatable* u : skeleton.getUpdateCacheList()) {
        if (auto* bone = dynamic_cast<Bone*>(u)) names.push_back(spinetest::str(bone->getData().getName()));
        if (auto* ik = dynamic_cast<IkConstraint*>(u)) names.push_back("ik:" + spinetest::str(ik->getData().getName()));
        if (auto* t = dynamic_cast<TransformConstraint*>(u))
            names.push_back("transform:" + spinetest::str(t->getData().getName()));
        if (auto* p = dynamic_cast<PathConstraint*>(u))
            names.push_back("path:" + spinetest::str(p->getData().getName()));
    }
    return names;
}

// The first list is read straight after construction, so the constructor must already have built
// it. "target" stands ahead of "upper" there because the IK needs its target posed before it runs.
TEST_F(PoseTest, UpdateCacheOrdersConstraintsAfterWhatTheyRead) {
    spinetest::PlainLoader loader;
    std::unique_ptr<SkeletonData> data(spinetest::readJson(spinetest::readFixture("ik.json"), loader));
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data.get());
    // The IK's child bone is updated by the IK alone.
    EXPECT_EQ(cacheNames(skeleton), (std::vector<std::string>{"root", "target", "upper", "ik:arm-ik"}));
    EXPECT_TRUE(skeleton.getIkConstraints()[0]->isActive());

    // A constraint without target leaves the update; its bones update as bones.
    skeleton.getIkConstraints()[0]->setTarget(nullptr);
    // Rebuilds the list after the target is gone. "lower" then returns as an entry of its own, and
    // "target" drops from second place to last.
    skeleton.updateCache();
    EXPECT_FALSE(skeleton.getIkConstraints()[0]->isActive());
    EXPECT_EQ(cacheNames(skeleton), (std::vector<std::string>{"root", "upper", "lower", "target"}));
    skeleton.updateWorldTransform();
}

// Skin-required bones and constraints take part only while the skin lists them.
TEST_F(PoseTest, SkinRequiredBonesAndConstraintsFollowTheSkin) {
    std::string atlasText = spinetest::readFixture("full.atlas");
    // Locals are destroyed in reverse order, so the atlas outlives both the loader that holds its
    // address and the skeleton data read through that loader.
    Atlas atlas(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr, false);
    AtlasAttachmentLoader loader(&atlas);
    std::string error;
    std::unique_ptr<SkeletonData> data(spinetest::readJson(spinetest::readFixture("full.json"), loader, 1, &error));
    ASSERT_NE(data, nullptr) << error;
    Skeleton skeleton(data.get());
    // Without a skin: "arm" (skin-required) and the path constraint stay out.
    std::vector<std::string> plain = cacheNames(skeleton);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "arm"), 0);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "path:pc"), 0);
    EXPECT_FALSE(skeleton.findBone("arm")->isActive());
    // The transform constraint (order 0) comes before the IK (order 2).
    skeleton.setSkin("alt");
    // No updateCache call comes between setSkin and this read, so setSkin itself has to refresh
    // the list.
    std::vector<std::string> skinned = cacheNames(skeleton);
    // Gives a name's position, or the list's size when it is absent. A missing name on the left of
    // a less-than check therefore fails it, as no position reaches the size.
    auto at = [&](const char* n) { return std::find(skinned.begin(), skinned.end(), n) - skinned.begin(); };
    ASSERT_LT(at("arm"), static_cast<long>(skinned.size()));
    EXPECT_TRUE(skeleton.findBone("arm")->isActive());
    EXPECT_LT(at("transform:tc"), at("path:pc"));
    EXPECT_LT(at("path:pc"), at("ik:ik1"));
    EXPECT_LT(at("torso"), at("arm"));
    EXPECT_LT(at("tgt"), at("ik:ik1"));
    // "hand" is posed by the two constraints that hold it, never by itself.
    EXPECT_EQ(std::count(skinned.begin(), skinned.end(), "hand"), 0);
    skeleton.updateWorldTransform();
}

// Deep hierarchies from outside files cannot exhaust the stack.
TEST_F(PoseTest, DeepHierarchyUpdates) {
    // Builds a single chain: each bone names the previous one as its parent and sits 1 to the
    // right of it, so a walk that recursed per level would go 50000 calls deep.
    std::string json = R"({"bones":[{"name":"b0"})";
    const int depth = 50000;
    for (int i = 1; i < depth; ++i)
        json += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string(i - 1) + "\",\"x\":1}";
    json += "]}";
    spinetest::PlainLoader loader;
    std::string error;
    std::unique_ptr<SkeletonData> data(spinetest::readJson(json, loader, 1, &error));
    ASSERT_NE(data, nullptr) << error;
    Skeleton skeleton(data.get());
    skeleton.updateWorldTransform();
    EXPECT_EQ(skeleton.getUpdateCacheList().size(), static_cast<size_t>(depth));
    // The root is at 0 and 49999 steps of 1 follow, so the last bone lands at 49999. Neighbouring
    // floats there are about 0.004 apart, which the tolerance covers.
    EXPECT_NEAR(skeleton.getBones()[depth - 1]->getWorldX(), depth - 1, 1e-2);
}

// The steps share one skeleton and build on each other: attachment, clock and skin carry over from
// block to block, so their order matters.
TEST_F(PoseTest, SkeletonLookupsAndAttachments) {
    std::string atlasText = spinetest::readFixture("full.atlas");
    Atlas atlas(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr, false);
    AtlasAttachmentLoader loader(&atlas);
    std::unique_ptr<SkeletonData> data(spinetest::readJson(spinetest::readFixture("full.json"), loader));
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data.get());
    EXPECT_EQ(skeleton.getRootBone(), skeleton.getBones()[0]);
    EXPECT_EQ(skeleton.findBoneIndex("hand"), 3);
    EXPECT_EQ(skeleton.findBoneIndex("nope"), -1);
    // Index 7 is the last of eight slots, which makes 8 the first index out of range in the
    // attachment lookups below.
    EXPECT_EQ(skeleton.findSlotIndex("last"), 7);
    EXPECT_EQ(skeleton.findSlot("nope"), nullptr);
    EXPECT_NE(skeleton.findIkConstraint("ik1"), nullptr);
    EXPECT_NE(skeleton.findTransformConstraint("tc"), nullptr);
    EXPECT_NE(skeleton.findPathConstraint("pc"), nullptr);
    // "tc" exists, but as a transform constraint: each lookup searches its own kind only.
    EXPECT_EQ(skeleton.findPathConstraint("tc"), nullptr);

    // Slot indices are checked both ways; names look the slot up first.
    EXPECT_EQ(skeleton.getAttachment(-1, "body"), nullptr);
    EXPECT_EQ(skeleton.getAttachment(8, "body"), nullptr);
    // No skin has been set on the skeleton yet, and the attachment is still found.
    EXPECT_NE(skeleton.getAttachment(0, "body"), nullptr);
    EXPECT_EQ(skeleton.getAttachment("body", "body"), skeleton.getAttachment(0, "body"));
    EXPECT_EQ(skeleton.getAttachment("nope", "body"), nullptr);

    Slot* body = skeleton.findSlot("body");
    Attachment* shown = body->getAttachment();
    ASSERT_NE(shown, nullptr);
    skeleton.setAttachment("body", "missing"); // unknown attachment: nothing changes
    skeleton.setAttachment("missing", "body");
    EXPECT_EQ(body->getAttachment(), shown);
    // An empty attachment name clears the slot, unlike an unknown name, which leaves it alone.
    skeleton.setAttachment("body", "");
    EXPECT_EQ(body->getAttachment(), nullptr);

    // Attachment time runs on the skeleton's clock; setting the current
    // attachment again changes nothing, another one restarts it and drops
    // the deform values.
    body->setAttachment(shown);
    skeleton.update(0.5f);
    skeleton.update(0.5f);
    EXPECT_FLOAT_EQ(skeleton.getTime(), 1);
    EXPECT_FLOAT_EQ(body->getAttachmentTime(), 1);
    // Setting the time moves the slot's own clock without touching the skeleton's: it reads 2 now,
    // and 3 after one more second.
    body->setAttachmentTime(2);
    EXPECT_FLOAT_EQ(body->getAttachmentTime(), 2);
    skeleton.update(1);
    EXPECT_FLOAT_EQ(body->getAttachmentTime(), 3);
    // A marker value: it must survive setting the same attachment and vanish when a different one
    // is set.
    body->getDeform().add(1);
    body->setAttachment(shown);
    EXPECT_FLOAT_EQ(body->getAttachmentTime(), 3);
    EXPECT_EQ(body->getDeform().size(), 1u);
    // The attachment is looked up under slot 1 but put into "body"; the slot accepts it, and any
    // pointer other than the current one restarts the time.
    body->setAttachment(skeleton.getAttachment(1, "arm"));
    EXPECT_FLOAT_EQ(body->getAttachmentTime(), 0);
    EXPECT_EQ(body->getDeform().size(), 0u);

    // A skin by name swaps what the old skin showed; an unknown name changes nothing.
    Slot* meshSlot = skeleton.findSlot("meshSlot");
    skeleton.setSkin("nope");
    EXPECT_EQ(skeleton.getSkin(), nullptr);
    skeleton.setSkin(data->findSkin("default"));
    // Remembered so that the switch to "alt" can be seen as a change of pointer in the same slot.
    Attachment* defaultMesh = meshSlot->getAttachment();
    skeleton.setSkin("alt");
    EXPECT_NE(meshSlot->getAttachment(), defaultMesh);
    EXPECT_EQ(meshSlot->getAttachment(), data->findSkin("alt")->getAttachment(2, "skinMesh"));

    // Setup pose: colours and setup attachments from the data.
    body->getColor().set(0, 0, 0, 0);
    skeleton.setSlotsToSetupPose();
    EXPECT_FLOAT_EQ(body->getColor().a, 0xcc / 255.0f);
    EXPECT_TRUE(body->hasDarkColor());
    EXPECT_FLOAT_EQ(body->getDarkColor().g, 0x20 / 255.0f);
    EXPECT_EQ(skeleton.findSlot("last")->getAttachment(), nullptr);
    skeleton.printUpdateCache();
}

} // namespace
