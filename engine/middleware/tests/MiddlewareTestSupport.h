#pragma once

#include "engine/middleware/MiddlewareManager.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mwtest {

// A producer that logs its passes as "u<name>" and "r<name>" and runs an
// optional action inside each.
class FakeProducer : public engine::middleware::IMiddleware {
public:
    FakeProducer(std::string name, std::vector<std::string>* log, uint32_t order = 0)
        : name(std::move(name)), log(log), order(order) {}
    void update(float) override {
        log->push_back("u" + name);
        if (onUpdate) onUpdate();
    }
    void render(float) override {
        log->push_back("r" + name);
        if (onRender) onRender();
    }
    uint32_t getRenderOrder() override { return order; }

    std::string name;
    std::vector<std::string>* log;
    uint32_t order;
    std::function<void()> onUpdate;
    std::function<void()> onRender;
};

// The shared GL context with the host framebuffer bound and a state cache
// that knows nothing; the manager singleton is gone after every test.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace mwtest
