/*
 * Runs a script engine around each test, so that node arrays built in script can be read and
 * written through native proxies and the level table. SetUp defines the script helpers before it
 * makes the pool and installs the levels. Arrays reach the pool through object(), whose cached
 * handles keep them alive. TearDown lets go of proxies, pool and handles before the engine stops,
 * then compares object counts to catch leaks.
 */
#include "engine/renderer/tests/support/FlowTestSupport.h"

#include "engine/renderer/tests/support/NodeUnitScript.h"

#include <fstream>

namespace flowtest {

int threadCount() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // A match at position 0 makes this a prefix test. The label is eight characters long, and
        // stoi skips the whitespace after it.
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    // Reached when the status file can't be opened or has no such line.
    return -1;
}

void FlowTest::SetUp() {
    // Counted before the engine starts, so that tear-down compares against a state without this
    // test's objects.
    scriptObjectsBefore = se::Object::_instanceCount();
    // The bindings come later: an empty registration is enough to start.
    ASSERT_TRUE(startEngine({[](se::Object*) { return true; }}));
    ASSERT_TRUE(evalOk(nodeUnitScript(), "node-unit.js"));
    ASSERT_TRUE(evalOk(nodeMatrixScript(), "flow-prelude.js"));
    pool.reset(new NodeMemPool());
    RenderLevels::setCurrent(&levels);
}

void FlowTest::TearDown() {
    // Must come first: the entries hold raw addresses that are followed while the proxies, the
    // pool and the script arrays still exist.
    walkLevels();
    for (NodeProxy* p : _proxies) p->release();
    _proxies.clear();
    pool.reset();
    RenderLevels::setCurrent(nullptr);
    _objects.clear();
    stopEngine();
    // Every array a unit or an assembler attached has been let go.
    EXPECT_EQ(se::Object::_instanceCount(), scriptObjectsBefore);
    EXPECT_EQ(se::Object::_liveObjectCount(), -1);
}

// The first result for an expression is kept and returned from then on, even if the script has
// since assigned something else. A result that is not an object is kept too and gives null.
se::Object* FlowTest::object(const std::string& expression) {
    auto it = _objects.find(expression);
    if (it == _objects.end()) {
        se::AutoHandleScope scope;
        it = _objects.emplace(expression, eval(expression)).first;
    }
    return it->second.isObject() ? it->second.toObject() : nullptr;
}

void FlowTest::makeUnit(uint64_t id, int n) {
    ASSERT_TRUE(evalOk("units[" + std::to_string(id) + "] = makeUnit(" + std::to_string(n) + ");"));
    attachUnit(id);
}

void FlowTest::attachUnit(uint64_t id) {
    const std::string unit = "units[" + std::to_string(id) + "].";
    // Each array is cached under its full expression, so after the script rebuilds a unit,
    // forgetObjects() must run before the same id is attached again, or the old arrays are handed
    // over.
    attachUnitArrays(*pool, id, [&](const char* name) { return object(unit + name); });
}

NodeProxy* FlowTest::node(uint64_t unitID, uint64_t index, const std::string& name, NodeProxy* parent) {
    NodeProxy* p = proxy(unitID, index, name);
    if (parent != nullptr) {
        reparent(p, parent->getUnitID(), parent->getIndex());
    } else {
        makeRoot(p);
    }
    return p;
}

NodeProxy* FlowTest::proxy(uint64_t unitID, uint64_t index, const std::string& name) {
    NodeProxy* p = new NodeProxy(unitID, index, name, name);
    _proxies.push_back(p);
    return p;
}

void FlowTest::reparent(NodeProxy* child, uint64_t parentUnit, uint64_t parentIndex) {
    // The record is written before the proxy is notified; if the script fails, the assertion
    // returns and no notification is sent.
    ASSERT_TRUE(evalOk("setParent(units[" + std::to_string(child->getUnitID()) + "], " +
                       std::to_string(child->getIndex()) + ", " + std::to_string(parentUnit) + ", " +
                       std::to_string(parentIndex) + ");"));
    child->notifyUpdateParent();
}

void FlowTest::makeRoot(NodeProxy* child) { reparent(child, 0xFFFFFFFF, 0xFFFFFFFF); }

double FlowTest::number(const std::string& expression) {
    se::AutoHandleScope scope;
    se::Value v = eval(expression);
    EXPECT_TRUE(v.isNumber()) << expression;
    return v.isNumber() ? v.toNumber() : -1;
}

void FlowTest::walkLevels() {
    for (const RenderLevels::Level& level : levels.getLevels()) {
        for (const RenderLevels::LevelEntry& e : level) {
            const bool hasParent = e.parentDirty != nullptr;
            EXPECT_EQ(hasParent, e.parentWorldMatrix != nullptr);
            EXPECT_EQ(hasParent, e.parentEffectiveOpacity != nullptr);
            // Masking with 0 leaves the dirty bits unchanged while still reading the parent's word
            // and writing the node's. Opacity is multiplied as int and truncated: 128 under 128
            // gives 16384 / 255 = 64.
            if (hasParent) {
                *e.dirty |= *e.parentDirty & 0;
                engine::Mat4::multiply(*e.parentWorldMatrix, *e.localMatrix, e.worldMatrix);
                *e.effectiveOpacity = static_cast<uint8_t>(*e.parentEffectiveOpacity * *e.opacity / 255);
            } else {
                *e.worldMatrix = *e.localMatrix;
                *e.effectiveOpacity = *e.opacity;
            }
        }
    }
}

bool FlowTest::inLevel(const NodeProxy* node, size_t n) {
    const auto& all = levels.getLevels();
    if (n >= all.size() || !node->isValid()) return false;
    for (const auto& entry : all[n]) {
        // Compares addresses, not values, so two nodes with equal matrices are not confused.
        if (entry.worldMatrix == node->getWorldMatrix()) return true;
    }
    return false;
}

} // namespace flowtest
