// The store's requests complete on worker threads of their own; the host
// waits for them before it ends.
#include "app/providers/ServiceProviders.h"
#include "app/providers/StoreProvider.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

using providers::ServiceProviders;
using providers::StoreManager;

TEST(StoreWorkers, JoiningWaitsForEveryRequestStillCompleting) {
    const std::string dir = testsupport::makeTempDir("store-workers");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(testsupport::writeFile(
        dir + "/services.json", R"({"store": {"wait": true, "products": [{"id": "gem1", "outcome": "purchased"}]}})"));
    std::string error;
    ASSERT_TRUE(ServiceProviders::load(dir + "/services.json", &error)) << error;

    std::atomic<int> finished{0};
    auto purchase = std::make_shared<providers::StorePurchase>(std::set<std::string>{"gem1"});
    for (int i = 0; i < 3; ++i) {
        purchase->requestProducts([&finished] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            finished.fetch_add(1);
        });
    }
    // Held completions start their workers when released.
    ASSERT_EQ(ServiceProviders::release("store"), 3u);
    StoreManager::joinWorkers();
    EXPECT_EQ(finished.load(), 3);
    EXPECT_EQ(purchase->products().size(), 1u);

    // Nothing left to wait for: a second join returns at once.
    StoreManager::joinWorkers();
    StoreManager::reset();
    ServiceProviders::reset();
    testsupport::removeTree(dir);
}
