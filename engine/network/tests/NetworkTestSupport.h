#pragma once
// A main-thread scheduler of the test's own (HTTP responses and timers go
// there; tests pump it with testsupport::runMainThreadUntil), and the shared
// test servers.

#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    testsupport::HttpTestServer& server() { return testsupport::HttpTestServer::shared(); }
    testsupport::WsTestServer& wsServer() { return testsupport::WsTestServer::shared(); }
    // Pumps the main thread until the server's /endless/NAME is in `state`
    // ("running", "hung up", "ended").
    bool streamBecomes(const std::string& name, const std::string& state);
    std::unique_ptr<engine::MainThread::Override> mainThread;
};
