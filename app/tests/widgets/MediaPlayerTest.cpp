// The headless media player: a real probe of what the location holds, and
// playback as a clock (a test clock here).
#include "engine/platform/media/MediaPlayer.h"
#include "app/tests/widgets/ClipWriter.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/net/HttpTransfer.h"
#include "tests/support/Fifo.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using engine::platform::MediaPlayer;
using engine::platform::RunLoop;

// The threads the process has.
std::ptrdiff_t threadsNow() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
}

// Made before a player, so gone after what the exit does for the players:
// the process ends with status 3 if a thread more than when it was made is
// still there.
struct NoThreadLeftAtExit {
    const std::ptrdiff_t before = threadsNow();
    ~NoThreadLeftAtExit() {
        if (threadsNow() != before) std::_Exit(3);
    }
};

class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeTempDir("media-player");
        ASSERT_TRUE(widgetstest::writeClip(dir + "/clip.mp4", 10, 25));
        std::ofstream(dir + "/text.mp4") << "this is not a video\n";
        MediaPlayer::setClock([this] { return now; });
    }
    void TearDown() override {
        MediaPlayer::setClock(nullptr);
        RunLoop::main().reset();
        testsupport::removeTree(dir);
    }
    // Runs the main thread's posted functions until the probe answered.
    MediaPlayer::Status settle(MediaPlayer& player) {
        testsupport::runMainThreadUntil([&] { return player.status() != MediaPlayer::Status::Unknown; });
        return player.status();
    }
    std::string dir;
    double now = 100;
};

TEST_F(MediaPlayerTest, AContainerWithADecodableStreamIsReadyAnythingElseFails) {
    struct Case {
        std::string location;
        bool isURL;
        MediaPlayer::Status status;
    } cases[] = {
        {dir + "/clip.mp4", false, MediaPlayer::Status::ReadyToPlay},
        {"file://" + dir + "/clip.mp4", true, MediaPlayer::Status::ReadyToPlay},
        {"FILE://localhost" + dir + "/cl%69p.mp4", true, MediaPlayer::Status::ReadyToPlay},
        {dir + "/text.mp4", false, MediaPlayer::Status::Failed},
        {dir + "/missing.mp4", false, MediaPlayer::Status::Failed},
        {"", false, MediaPlayer::Status::Failed},
        // Only http(s) and files: a playlist or other protocol cannot reach further.
        {"concat:" + dir + "/clip.mp4", true, MediaPlayer::Status::Failed},
        {"ftp://example.invalid/clip.mp4", true, MediaPlayer::Status::Failed},
        {"http://127.0.0.1:1/clip.mp4", true, MediaPlayer::Status::Failed},
        // Only regular files: opening a FIFO would block the probe (and the
        // exit, which waits for it).
        {dir + "/fifo.mp4", false, MediaPlayer::Status::Failed},
        {"file://" + dir + "/fifo.mp4", true, MediaPlayer::Status::Failed},
        {dir + "/fifo-link.mp4", false, MediaPlayer::Status::Failed},
        {dir, false, MediaPlayer::Status::Failed},
    };
    testsupport::Fifo fifo(dir + "/fifo.mp4");
    ASSERT_TRUE(fifo.made());
    ASSERT_EQ(symlink((dir + "/fifo.mp4").c_str(), (dir + "/fifo-link.mp4").c_str()), 0);
    for (const Case& c : cases) {
        auto player = MediaPlayer::create(c.location, c.isURL);
        int told = 0;
        player->setStatusObserver([&] { ++told; });
        EXPECT_EQ(settle(*player), c.status) << c.location;
        EXPECT_EQ(told, 1) << c.location;
        EXPECT_NEAR(player->duration(), c.status == MediaPlayer::Status::ReadyToPlay ? 0.4 : 0.0, 0.05) << c.location;
    }
    EXPECT_FALSE(fifo.releasedAReader());
}

TEST_F(MediaPlayerTest, TheClockMovesWhilePlayingAndStopsAtTheEnd) {
    auto player = MediaPlayer::create(dir + "/clip.mp4", false);
    int ends = 0;
    player->setEndObserver([&] { ++ends; });
    ASSERT_EQ(settle(*player), MediaPlayer::Status::ReadyToPlay);
    const double d = player->duration();
    EXPECT_EQ(player->currentTime(), 0.0);
    player->play();
    EXPECT_EQ(player->rate(), 1.0f);
    now += 0.1;
    EXPECT_NEAR(player->currentTime(), 0.1, 1e-9);
    player->pause();
    now += 5;
    EXPECT_NEAR(player->currentTime(), 0.1, 1e-9);
    MediaPlayer::deliverDue();
    EXPECT_EQ(ends, 0);
    player->seekTo(120, 600);
    EXPECT_NEAR(player->currentTime(), 0.2, 1e-9);
    EXPECT_EQ(player->lastSeekValue(), 120);
    player->seekTo(6000, 600);
    EXPECT_NEAR(player->currentTime(), d, 1e-9);
    player->seekTo(0, 600);
    player->play();
    now += d - 0.01;
    MediaPlayer::deliverDue();
    EXPECT_EQ(ends, 0);
    now += 0.02;
    MediaPlayer::deliverDue();
    MediaPlayer::deliverDue();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player->rate(), 0.0f);
    EXPECT_NEAR(player->currentTime(), d, 1e-9);
}

// Web addresses go through FFmpeg's http(s), the server checked against the
// host's trust bundle.
TEST_F(MediaPlayerTest, WebAddressesAreProbedOverHttpWithTrustChecked) {
    testsupport::HttpTestServer& server = testsupport::HttpTestServer::shared();
    ASSERT_TRUE(server.ready()) << server.failure();
    ASSERT_TRUE(widgetstest::writeClip(server.servedFile("video-clip.mp4"), 10, 25));
    std::ofstream(server.servedFile("video-text.mp4")) << "this is not a video\n";
    const std::string before = engine::platform::httpTrustBundle();
    struct Case {
        std::string url;
        std::string bundle;
        MediaPlayer::Status status;
    } cases[] = {
        {server.url("/file/video-clip.mp4"), before, MediaPlayer::Status::ReadyToPlay},
        {server.url("/file/video-text.mp4"), before, MediaPlayer::Status::Failed},
        {server.url("/status/404"), before, MediaPlayer::Status::Failed},
        {server.secureUrl("/file/video-clip.mp4"), before, MediaPlayer::Status::Failed},
        {server.secureUrl("/file/video-clip.mp4"), server.certificate("ca.pem"), MediaPlayer::Status::ReadyToPlay},
    };
    for (const Case& c : cases) {
        engine::platform::setHttpTrustBundle(c.bundle);
        auto player = MediaPlayer::create(c.url, true);
        EXPECT_EQ(settle(*player), c.status) << c.url << " " << c.bundle;
    }
    engine::platform::setHttpTrustBundle(before);

    // A server that stops answering holds its probe until the host ends it.
    auto stalled = MediaPlayer::create(server.url("/hold/video-probe"), true);
    const auto start = std::chrono::steady_clock::now();
    testsupport::runMainThreadFor(0.2);
    MediaPlayer::cancelProbes();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    testsupport::runMainThreadFor(0.05);
    EXPECT_EQ(stalled->status(), MediaPlayer::Status::Unknown);
    testsupport::httpGet(server.url("/release/video-probe"));
}

// A player gone before its probe ended hears nothing, and nothing breaks.
TEST_F(MediaPlayerTest, AProbeOutlivingItsPlayerDeliversNothing) {
    int told = 0;
    {
        auto player = MediaPlayer::create(dir + "/clip.mp4", false);
        player->setStatusObserver([&] { ++told; });
    }
    auto later = MediaPlayer::create(dir + "/clip.mp4", false);
    EXPECT_EQ(settle(*later), MediaPlayer::Status::ReadyToPlay);
    testsupport::runMainThreadFor(0.05);
    EXPECT_EQ(told, 0);
}

// A process that exits while a probe runs ends the probe and waits for its
// worker first: the exit takes down the run loop the worker posts to and the
// libraries it is inside.
TEST_F(MediaPlayerTest, AProbeRunningAtExitEndsBeforeTheProcessDoes) {
    testsupport::HttpTestServer& server = testsupport::HttpTestServer::shared();
    ASSERT_TRUE(server.ready()) << server.failure();
    // A fresh process, so its exit handlers come in the order it made them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static NoThreadLeftAtExit check;
            (void)check;
            // A server that never answers keeps the probe running.
            const auto held = MediaPlayer::create(server.url("/hold/video-exit"), true);
            std::exit(held ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    testsupport::httpGet(server.url("/release/video-exit"));
}

} // namespace
