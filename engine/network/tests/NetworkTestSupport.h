#pragma once
// A scheduler and the main run loop the network code delivers to, pumped by
// the test, and the shared test servers.

#include "engine/foundation/Scheduler.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs scheduler updates until `done` or the deadline; false on time-out.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 20.0);
    // Runs scheduler updates for a while.
    void pumpFor(double seconds);

    testsupport::HttpTestServer& server() { return testsupport::HttpTestServer::shared(); }
    testsupport::WsTestServer& wsServer() { return testsupport::WsTestServer::shared(); }
    std::shared_ptr<engine::Scheduler> scheduler;
};
