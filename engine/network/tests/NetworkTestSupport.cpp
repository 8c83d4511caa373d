#include "NetworkTestSupport.h"

void NetworkTest::SetUp() {
    ASSERT_TRUE(server().ready()) << server().failure();
    mainThread = std::make_unique<engine::MainThread::Override>();
}

void NetworkTest::TearDown() { mainThread.reset(); }

bool NetworkTest::streamBecomes(const std::string& name, const std::string& state) {
    const std::string url = server().url("/stream/" + name);
    return testsupport::runMainThreadUntil([&] { return testsupport::httpGet(url) == state; }, 60.0);
}
