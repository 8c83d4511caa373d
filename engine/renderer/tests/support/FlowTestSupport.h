#pragma once

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/renderer/flow/MemPool.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/RenderLevels.h"
#include "tests/support/ScriptEngineTest.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace flowtest {

// Threads of this process now.
int threadCount();

using engine::renderer::NodeMemPool;
using engine::renderer::NodeProxy;
using engine::renderer::RenderLevels;

// A running engine whose scripts own every node array, a node pool and an
// installed level table. Script helpers: makeUnit(n) builds the arrays of a
// unit of n nodes (identity trs, opacity 255, LOCAL and OPACITY dirty) into
// units[id]; setParent(u, i, pu, pi); setTRS(u, i, [x,y,z], [qx,qy,qz,qw],
// [sx,sy,sz]); and worldOf(u, i), the world matrix computed in script.
class FlowTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The script object of an expression, kept alive for the test.
    se::Object* object(const std::string& expression);
    // Roots held by native code: the test's own handle holds one.
    uint32_t nativeRoots(const std::string& expression) { return object(expression)->getRootCount() - 1; }
    // Drops the kept objects, so the next lookups read the script afresh.
    void forgetObjects() { _objects.clear(); }
    // Makes units[id] with n nodes in script and hands both unit kinds to the pool.
    void makeUnit(uint64_t id, int n);
    void attachUnit(uint64_t id);
    // A proxy released at the end of the test.
    NodeProxy* proxy(uint64_t unitID, uint64_t index, const std::string& name = "");
    // A proxy placed in the tree: under parent, or a root.
    NodeProxy* node(uint64_t unitID, uint64_t index, const std::string& name, NodeProxy* parent = nullptr);
    // Sets the parent record in script and notifies the proxy.
    void reparent(NodeProxy* child, uint64_t parentUnit, uint64_t parentIndex);
    void makeRoot(NodeProxy* child);
    double number(const std::string& expression);
    // Entries of a level, with removals applied.
    const RenderLevels::Level& level(size_t n) { return levels.getLevels().at(n); }
    bool inLevel(const NodeProxy* node, size_t n);
    // Reads and writes through every address of every entry, as the render
    // flow's level pass does; under AddressSanitizer a stale one fails. Runs
    // at the end of every test.
    void walkLevels();

    std::unique_ptr<NodeMemPool> pool;
    RenderLevels levels;

private:
    std::map<std::string, se::Value> _objects;
    size_t scriptObjectsBefore = 0;
    std::vector<NodeProxy*> _proxies;
};

} // namespace flowtest
