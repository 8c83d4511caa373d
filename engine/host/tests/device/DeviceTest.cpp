// Device queries over the platform, the motion dispatcher and reachability.
#include "engine/host/Device.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/host/EngineMotionDispatcher.h"
#include "engine/host/Reachability.h"
#include "engine/platform/system/IdleTimer.h"
#include "engine/platform/system/MotionManager.h"
#include "engine/platform/system/NetworkReachability.h"
#include "engine/platform/system/Platform.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using engine::Device;
using engine::Reachability;
using engine::platform::DeviceMotionSample;
using engine::platform::MotionManager;
using engine::platform::NetworkReachability;
using engine::platform::Platform;

namespace {

// Probe mode: run inside a network namespace made by a test, the program
// only prints the network type it sees and ends.
const char kProbeVariable[] = "DEVICE_TESTS_NETWORK_PROBE";
// The initializer runs before main(), so a probe run ends before a test can start. The flush is
// needed because _Exit() does not write out stdio buffers, and output into a pipe would otherwise
// be lost.
const int kProbe = [] {
    if (std::getenv(kProbeVariable) != nullptr) {
        std::printf("network-type=%d\n", static_cast<int>(Device::getNetworkType()));
        std::fflush(stdout);
        std::_Exit(0);
    }
    return 0;
}();

// The platform state, the motion hardware and the shared dispatcher belong to the whole process,
// so they are cleared both before and after each test.
class DeviceTest : public testing::Test {
protected:
    void SetUp() override {
        Platform::reset();
        Platform::configureScreen(1334, 750, 2.0f);
        MotionManager::resetHardware();
        EngineMotionDispatcher::destroySharedMotionDispatcher();
    }
    void TearDown() override {
        EngineMotionDispatcher::destroySharedMotionDispatcher();
        MotionManager::resetHardware();
        Platform::reset();
    }
};

TEST_F(DeviceTest, ScreenFacts) {
    // A 2x phone; the density is computed once and kept.
    EXPECT_EQ(Device::getDPI(), 326);
    // The density keeps the value from the 2x screen, but the pixel ratio follows each new
    // configuration. It is cut to a whole number: 2.6 gives 2, not 3.
    Platform::configureScreen(1334, 750, 3.0f);
    EXPECT_EQ(Device::getDPI(), 326);
    EXPECT_EQ(Device::getDevicePixelRatio(), 3);
    Platform::configureScreen(1334, 750, 2.6f);
    EXPECT_EQ(Device::getDevicePixelRatio(), 2);

    const engine::Vec4 safe = Device::getSafeAreaEdge();
    EXPECT_EQ(safe.x, 0.0f);
    EXPECT_EQ(safe.y, 0.0f);
    EXPECT_EQ(safe.z, 0.0f);
    EXPECT_EQ(safe.w, 0.0f);
}

TEST_F(DeviceTest, RotationFollowsTheStatusBar) {
    struct Case {
        int orientation;
        int rotation;
    };
    // The order matters: the last case leaves the status bar at landscape right, rotation 3, and
    // the face-up check after the loop expects that value to remain.
    const Case cases[] = {
        {engine::platform::DeviceOrientationPortrait, 0},
        {engine::platform::DeviceOrientationPortraitUpsideDown, 2},
        {engine::platform::DeviceOrientationLandscapeLeft, 1},
        {engine::platform::DeviceOrientationLandscapeRight, 3},
    };
    for (const Case& c : cases) {
        Platform::setDeviceOrientation(c.orientation);
        EXPECT_EQ(Device::getDeviceRotation(), c.rotation) << c.orientation;
    }
    // Lying flat does not turn the status bar, so the rotation stays.
    Platform::setDeviceOrientation(engine::platform::DeviceOrientationFaceUp);
    EXPECT_EQ(Device::getDeviceRotation(), 3);
}

TEST_F(DeviceTest, TheStatusBarTurnsOnlyToOrientationsTheWindowAllows) {
    // 24 is 8 + 16, the two landscape bits; the 2 assigned later allows portrait alone. The query
    // captures the variable by reference, so that assignment reaches it without a new
    // registration.
    int mask = 24; // landscape only
    Platform::setSupportedInterfaceOrientationsQuery([&mask] { return mask; });
    Platform::setDeviceOrientation(engine::platform::DeviceOrientationPortrait);
    // The device and the status bar have separate orientations. The device reports portrait, but
    // the mask forbids it for the bar, which stays at landscape left, so the rotation is 1 and the
    // width is still 1334.
    EXPECT_EQ(Platform::deviceOrientation(), engine::platform::DeviceOrientationPortrait);
    EXPECT_EQ(Platform::statusBarOrientation(), engine::platform::DeviceOrientationLandscapeLeft);
    EXPECT_EQ(Device::getDeviceRotation(), 1);
    EXPECT_EQ(Platform::screenPixelWidth(), 1334);
    Platform::setDeviceOrientation(engine::platform::DeviceOrientationLandscapeRight);
    EXPECT_EQ(Device::getDeviceRotation(), 3);
    // The mask is asked again at every turn.
    mask = 2;
    // Landscape left is refused under the portrait mask, so the bar keeps landscape right and
    // rotation 3. Portrait is then accepted: the rotation becomes 0 and the screen's sides swap,
    // making 750 the width.
    Platform::setDeviceOrientation(engine::platform::DeviceOrientationLandscapeLeft);
    EXPECT_EQ(Device::getDeviceRotation(), 3);
    Platform::setDeviceOrientation(engine::platform::DeviceOrientationPortrait);
    EXPECT_EQ(Device::getDeviceRotation(), 0);
    EXPECT_EQ(Platform::screenPixelWidth(), 750);
    // The query refers to a local variable, so it must be removed before the test returns. Without
    // a query, all orientations are allowed.
    Platform::setSupportedInterfaceOrientationsQuery(nullptr);
    EXPECT_EQ(Platform::supportedInterfaceOrientations(), Platform::AllInterfaceOrientations);
}

TEST_F(DeviceTest, ModelBatteryAndSwitches) {
    struct utsname info;
    ASSERT_EQ(uname(&info), 0);
    EXPECT_EQ(Device::getDeviceModel(), info.machine);
    EXPECT_FALSE(Device::getDeviceModel().empty());
    EXPECT_EQ(Device::getBatteryLevel(), -1.0f);

    Device::setKeepScreenOn(true);
    EXPECT_TRUE(engine::platform::IdleTimer::isDisabled());
    Device::setKeepScreenOn(false);
    EXPECT_FALSE(engine::platform::IdleTimer::isDisabled());
    // Nothing can be observed from this call; it only has to return.
    Device::vibrate(0.5f);
}

// Accelerations are in units of g and rotation rates in radians per second. The axes carry
// different values and signs, so a swapped axis or a lost sign shows up in the checks.
DeviceMotionSample tiltedSample() {
    DeviceMotionSample s;
    s.userAcceleration = {0.1, -0.2, 0.5};
    s.gravity = {0.0, -1.0, 0.0};
    s.rotationRate = {1.0, 0.0, -0.5};
    return s;
}

TEST_F(DeviceTest, MotionValuesOnlyWhileEnabled) {
    // The sample is in place before anything is enabled, so the zeros read next come from the
    // disabled state and not from missing data.
    MotionManager::setMeasuredSample(tiltedSample());
    const Device::MotionValue* v = Device::getDeviceMotionValue();
    EXPECT_EQ(v->accelerationX, 0.0f);
    EXPECT_EQ(v->accelerationIncludingGravityY, 0.0f);

    Device::setAccelerometerEnabled(true);
    v = Device::getDeviceMotionValue();
    // The record is in metres per second squared and degrees per second. The Y value with gravity
    // is (-0.2 + -1.0) * 9.80665, about -11.768, and a rate of -0.5 radians becomes about -28.648
    // degrees.
    const float g = 9.80665f;
    EXPECT_FLOAT_EQ(v->accelerationX, 0.1f * g);
    EXPECT_FLOAT_EQ(v->accelerationY, -0.2f * g);
    EXPECT_FLOAT_EQ(v->accelerationZ, 0.5f * g);
    EXPECT_FLOAT_EQ(v->accelerationIncludingGravityX, 0.1f * g);
    EXPECT_FLOAT_EQ(v->accelerationIncludingGravityY, -1.2f * g);
    EXPECT_FLOAT_EQ(v->accelerationIncludingGravityZ, 0.5f * g);
    EXPECT_FLOAT_EQ(v->rotationRateAlpha, 57.29578f);
    EXPECT_FLOAT_EQ(v->rotationRateBeta, 0.0f);
    EXPECT_FLOAT_EQ(v->rotationRateGamma, -0.5f * 57.29578f);

    // One record, overwritten by each read.
    DeviceMotionSample still;
    still.gravity = {0.0, 0.0, -1.0};
    MotionManager::setMeasuredSample(still);
    // v is not fetched again: the same pointer now shows the new sample. A caller that wants to
    // compare two readings has to copy the first one.
    EXPECT_EQ(Device::getDeviceMotionValue(), v);
    EXPECT_FLOAT_EQ(v->accelerationX, 0.0f);
    EXPECT_FLOAT_EQ(v->accelerationIncludingGravityZ, -g);

    Device::setAccelerometerEnabled(false);
    // Called for its effect on the record behind v; the returned pointer is the one already held.
    Device::getDeviceMotionValue();
    EXPECT_EQ(v->accelerationIncludingGravityZ, 0.0f);
}

TEST_F(DeviceTest, EnablingTwiceAndIntervals) {
    EngineMotionDispatcher* d = EngineMotionDispatcher::sharedMotionDispatcher();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(EngineMotionDispatcher::sharedMotionDispatcher(), d);
    // The manager belongs to the dispatcher, so this reference is good only until the shared
    // dispatcher is destroyed.
    const MotionManager& manager = d->motionManager();

    // Set while disabled: used at the next enabling.
    Device::setAccelerometerInterval(0.25f);
    EXPECT_FALSE(manager.isDeviceMotionActive());
    EXPECT_NE(manager.deviceMotionUpdateInterval(), 0.25);

    Device::setAccelerometerEnabled(true);
    Device::setAccelerometerEnabled(true);
    EXPECT_TRUE(manager.isDeviceMotionActive());
    // 0.25 and 0.5 are exact in both float and double, so the widening of the interval loses
    // nothing. The later change to 0.5 arrives while motion is active and applies at once.
    EXPECT_DOUBLE_EQ(manager.deviceMotionUpdateInterval(), 0.25);
    Device::setAccelerometerInterval(0.5f);
    EXPECT_DOUBLE_EQ(manager.deviceMotionUpdateInterval(), 0.5);

    // One disabling undoes both enablings.
    Device::setAccelerometerEnabled(false);
    EXPECT_FALSE(manager.isDeviceMotionActive());
}

TEST_F(DeviceTest, WithoutDeviceMotionOnlyGravityIncludedValuesChange) {
    MotionManager::setMeasuredSample(tiltedSample());
    Device::setAccelerometerEnabled(true);
    const Device::MotionValue* v = Device::getDeviceMotionValue();
    // Copied into locals because the record is overwritten later. At the end they show that the
    // same sample gives nonzero values when fused motion is available, so the zeros on the plain
    // accelerometer are meaningful.
    const float rotationAlpha = v->rotationRateAlpha;
    const float accelerationX = v->accelerationX;
    Device::setAccelerometerEnabled(false);
    EngineMotionDispatcher::destroySharedMotionDispatcher();

    // A fresh dispatcher on hardware without fused motion.
    MotionManager::setDeviceMotionAvailable(false);
    Device::setAccelerometerInterval(0.1f);
    Device::setAccelerometerEnabled(true);
    const MotionManager& manager = EngineMotionDispatcher::sharedMotionDispatcher()->motionManager();
    EXPECT_TRUE(manager.isAccelerometerActive());
    EXPECT_FALSE(manager.isDeviceMotionActive());
    // 0.1f widened to double is about 0.1000000015, so a comparison with the literal 0.1 would
    // fail; hence the cast.
    EXPECT_DOUBLE_EQ(manager.accelerometerUpdateInterval(), static_cast<double>(0.1f));

    v = Device::getDeviceMotionValue();
    // A plain accelerometer reports gravity and user acceleration as one sum, here -1.0 + -0.2 =
    // -1.2 g. It cannot separate the two or measure rotation, so the other values stay at zero.
    EXPECT_FLOAT_EQ(v->accelerationIncludingGravityY, -1.2f * 9.80665f);
    EXPECT_EQ(v->accelerationX, 0.0f);
    EXPECT_EQ(v->rotationRateAlpha, 0.0f);
    EXPECT_NE(rotationAlpha, 0.0f);
    EXPECT_NE(accelerationX, 0.0f);
}

TEST(ReachabilityTest, StatusFromFlags) {
    using NR = NetworkReachability;
    using S = Reachability::NetworkStatus;
    struct Case {
        uint32_t flags;
        S status;
    };
    // Without kReachable nothing else counts. With it, kIsWWAN decides for the mobile network even
    // if a connection is still required. Otherwise a required connection means not reachable,
    // unless it comes up by itself on traffic or on demand, and needing the user's intervention
    // cancels that exception.
    const Case cases[] = {
        {0, S::NOT_REACHABLE},
        {NR::kIsWWAN, S::NOT_REACHABLE},
        {NR::kReachable, S::REACHABLE_VIA_WIFI},
        {NR::kReachable | NR::kIsWWAN, S::REACHABLE_VIA_WWAN},
        {NR::kReachable | NR::kIsWWAN | NR::kConnectionRequired, S::REACHABLE_VIA_WWAN},
        {NR::kReachable | NR::kConnectionRequired, S::NOT_REACHABLE},
        {NR::kReachable | NR::kConnectionRequired | NR::kConnectionOnTraffic, S::REACHABLE_VIA_WIFI},
        {NR::kReachable | NR::kConnectionRequired | NR::kConnectionOnDemand, S::REACHABLE_VIA_WIFI},
        {NR::kReachable | NR::kConnectionRequired | NR::kConnectionOnDemand | NR::kInterventionRequired,
         S::NOT_REACHABLE},
    };
    for (const Case& c : cases) EXPECT_EQ(Reachability::statusForFlags(c.flags), c.status) << std::hex << c.flags;
}

TEST(ReachabilityTest, CreatedAutoreleasedForAddressesItCanWatch) {
    // A null address and a family that is not an IP one both give a null result instead of an
    // object.
    EXPECT_EQ(Reachability::createWithAddress(nullptr), nullptr);
    // Starts with the family, as sockaddr does, and has 2 + 14 = 16 bytes, so reading it through a
    // sockaddr pointer stays inside the object.
    struct sockaddr_un_like {
        sa_family_t family;
        char path[14];
    } local = {AF_UNIX, {}};
    EXPECT_EQ(Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&local)), nullptr);

    struct sockaddr_in loopback;
    std::memset(&loopback, 0, sizeof(loopback));
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Reachability* r = Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&loopback));
    ASSERT_NE(r, nullptr);
    // The single reference is the one the autorelease pool gives up when drained, so the test must
    // not release the object itself.
    EXPECT_EQ(r->getReferenceCount(), 1u);
    EXPECT_EQ(r->getCurrentReachabilityStatus(), Reachability::NetworkStatus::REACHABLE_VIA_WIFI);
    Reachability* internet = Reachability::createForInternetConnection();
    ASSERT_NE(internet, nullptr);
    // Both belong to the pool, which releases them.
    engine::drainAutoreleasePool();
}

// Runs this program in probe mode inside a new user and network namespace,
// after the shell setup; the network type it printed, or -1.
int networkTypeInNamespace(const std::string& setup, std::string* output) {
    char self[4096];
    // readlink() does not terminate the string, so one byte of the buffer is held back for the
    // null added below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return -1;
    self[n] = '\0';
    // The setup is placed inside single quotes, so it must not contain one itself. The probe runs
    // only if the setup succeeds, and exec makes its exit status the one pclose() sees. Errors are
    // merged into the output so that a failed check can print them.
    const std::string command =
        std::string("unshare -rn sh -c '") + setup + " && " + kProbeVariable + "=1 exec \"" + self + "\"' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) *output += buffer;
    const int status = pclose(pipe);
    // Other text may come before the marker, so it is searched for. It is 13 characters long, and
    // the number starts right after it: "network-type=1" gives 1.
    const size_t at = output->find("network-type=");
    if (status != 0 || at == std::string::npos) return -1;
    return std::atoi(output->c_str() + at + 13);
}

bool commandWorks(const char* command) { return std::system(command) == 0; }

class NetworkNamespaceTest : public testing::Test {
protected:
    void SetUp() override {
        // Some systems forbid unprivileged namespaces, so the tests are skipped there instead of
        // failing. The -r option maps the user to root inside the namespace, which the ip commands
        // need in order to change interfaces.
        if (!commandWorks("command -v unshare >/dev/null 2>&1 && unshare -rn true >/dev/null 2>&1")) {
            GTEST_SKIP() << "cannot make a user and network namespace here (unshare -rn)";
        }
        if (!commandWorks("command -v ip >/dev/null 2>&1")) GTEST_SKIP() << "the ip tool is not installed";
    }
};

TEST_F(NetworkNamespaceTest, OnlyLoopbackGivesNone) {
    std::string output;
    // A new network namespace has just the loopback interface, and bringing it up must not count
    // as a network: type 0.
    EXPECT_EQ(networkTypeInNamespace("ip link set lo up", &output), 0) << output;
}

TEST_F(NetworkNamespaceTest, AnInterfaceThatIsUpGivesWifi) {
    // An end of a veth pair has a carrier only when both ends are up, and the kernel may report it
    // a little later. The loop waits for it at most 10 * 0.05 = 0.5 seconds, and the probe runs
    // even if it never shows.
    const char* setup =
        "ip link set lo up && ip link add v0 type veth peer name v1 && ip addr add 192.0.2.1/24 dev v0"
        " && ip link set v1 up && ip link set v0 up"
        " && for i in 1 2 3 4 5 6 7 8 9 10; do ip link show v0 | grep -q LOWER_UP && break; sleep 0.05; done";
    // Tried first in a throwaway namespace, which takes the pair away with it, so that a kernel
    // without veth support leads to a skip and not a failure.
    if (!commandWorks("unshare -rn ip link add v0 type veth peer name v1 >/dev/null 2>&1")) {
        GTEST_SKIP() << "virtual ethernet pairs cannot be made here";
    }
    std::string output;
    EXPECT_EQ(networkTypeInNamespace(setup, &output), 1) << output;
}

} // namespace
