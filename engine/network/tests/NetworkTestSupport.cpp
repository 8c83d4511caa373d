#include "NetworkTestSupport.h"

#include "engine/network/HttpClient.h"
#include "engine/platform/RunLoop.h"

#include <chrono>

void NetworkTest::SetUp() {
    ASSERT_TRUE(server().ready()) << server().failure();
    scheduler = std::make_shared<engine::Scheduler>();
    engine::network::HttpClient::setScheduler(scheduler);
}

void NetworkTest::TearDown() {
    engine::network::HttpClient::setScheduler(std::weak_ptr<engine::Scheduler>());
    scheduler.reset();
}

bool NetworkTest::pumpUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto last = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The run loop carries WebSocket events, the scheduler HTTP responses.
        engine::platform::RunLoop::main().runPostedFor(std::chrono::milliseconds(2));
        const auto now = std::chrono::steady_clock::now();
        scheduler->update(std::chrono::duration<float>(now - last).count());
        last = now;
    }
    return true;
}

void NetworkTest::pumpFor(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    pumpUntil([&] { return std::chrono::steady_clock::now() > until; }, seconds + 1.0);
}
