#pragma once
// Whether the network can be reached, and how: a reference-counted wrapper
// of the platform's reachability object for one address.

#include "engine/foundation/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>

struct sockaddr;

namespace engine {

namespace platform {
class NetworkReachability;
}

class Reachability : public Ref {
public:
    enum class NetworkStatus { NOT_REACHABLE = 0, REACHABLE_VIA_WIFI = 1, REACHABLE_VIA_WWAN = 2 };

    using ReachabilityCallback = std::function<void(Reachability*, NetworkStatus, void*)>;

    // Autoreleased, or null when the address cannot be watched.
    static Reachability* createWithAddress(const struct sockaddr* hostAddress);
    // The same for 0.0.0.0, which stands for the internet at large.
    static Reachability* createForInternetConnection();

    // The status for a set of platform reachability flags.
    static NetworkStatus statusForFlags(uint32_t flags);

    NetworkStatus getCurrentReachabilityStatus() const;

    ~Reachability() override;

private:
    Reachability() = default;

    ReachabilityCallback _callback;
    std::unique_ptr<platform::NetworkReachability> _reachabilityRef;
};

} // namespace engine
