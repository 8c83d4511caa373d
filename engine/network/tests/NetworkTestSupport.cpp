#include "NetworkTestSupport.h"

void NetworkTest::SetUp() {
    ASSERT_TRUE(server().ready()) << server().failure();
    mainThread = std::make_unique<engine::MainThread::Override>();
}

void NetworkTest::TearDown() { mainThread.reset(); }
