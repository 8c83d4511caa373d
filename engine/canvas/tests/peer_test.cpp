// The same operation lists drawn by this canvas and by node-canvas (cairo and
// pango as well), compared pixel by pixel, text by its ink. Skipped when the
// peer is not installed: npm install --prefix bench/canvas_peer
#include "engine/canvas/CanvasRenderingContext2D.h"
#include "engine/canvas/tests/CanvasTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using engine::CanvasRenderingContext2D;

// Ends in a slash because the file names are appended directly.
const std::string kPeer = std::string(CANVAS_SOURCE_DIR) + "/bench/canvas_peer/";

// The package file is looked up first, so no process is started when it is absent. The output of
// node is discarded and only its exit status counts.
bool peerInstalled() {
    struct stat st;
    return stat((kPeer + "node_modules/canvas/package.json").c_str(), &st) == 0 &&
           std::system("node --version >/dev/null 2>&1") == 0;
}

// Only tabs separate fields, so text and font names may contain spaces. An empty field between two
// tabs is kept.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
    return parts;
}

// One operation a line, tab-separated, as bench/canvas_peer/draw.js reads them.
void draw(CanvasRenderingContext2D& c, const std::string& ops) {
    std::stringstream in(ops);
    for (std::string line; std::getline(in, line);) {
        // Fields are indexed directly, so a line must not be empty and must carry all the
        // arguments of its operation.
        const std::vector<std::string> p = split(line);
        auto n = [&](size_t i) { return std::strtof(p[i].c_str(), nullptr); };
        const std::string& op = p[0];
        // An operation missing from this chain fails the test, but the remaining lines are still
        // drawn. A new one has to be added here and understood by the peer script as well.
        if (op == "fillStyle")
            c.setFillStyle(p[1]);
        else if (op == "strokeStyle")
            c.setStrokeStyle(p[1]);
        else if (op == "lineWidth")
            c.setLineWidth(n(1));
        else if (op == "font")
            c.setFont(p[1]);
        else if (op == "textAlign")
            c.setTextAlign(p[1]);
        else if (op == "fillRect")
            c.fillRect(n(1), n(2), n(3), n(4));
        else if (op == "clearRect")
            c.clearRect(n(1), n(2), n(3), n(4));
        else if (op == "moveTo")
            c.moveTo(n(1), n(2));
        else if (op == "lineTo")
            c.lineTo(n(1), n(2));
        else if (op == "stroke")
            c.stroke();
        else if (op == "fillText")
            c.fillText(p[1], n(2), n(3));
        else
            ADD_FAILURE() << "unknown operation " << op;
    }
}

// Each test gets its own temporary directory, through which the operation list goes out to node
// and the peer's pixels come back.
class PeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves SetUp at once and the test body does not run, but TearDown still does.
        // That is why TearDown checks that dir was set.
        if (!peerInstalled()) GTEST_SKIP() << "node-canvas is not installed in bench/canvas_peer";
        ASSERT_TRUE(canvastest::privateFonts);
        dir = testsupport::makeTempDir("canvas_peer_");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        if (!dir.empty()) testsupport::removeTree(dir);
    }

    // Draws ops here and in the peer: {ours, theirs}, both R, G, B, A.
    std::pair<std::string, std::string> both(int w, int h, const std::string& ops) {
        // Declared before the canvas, so it outlives the callback that holds a reference to it.
        // Each delivery replaces the previous one, and the last one is the picture compared.
        std::string ours;
        CanvasRenderingContext2D c(static_cast<float>(w), static_cast<float>(h));
        c.setCanvasBufferUpdatedCallback(
            [&](const engine::Data& d) { ours.assign(reinterpret_cast<const char*>(d.getBytes()), d.getSize()); });
        c.clearRect(0, 0, 0, 0); // the first refresh, which would drop strokes drawn before it
        draw(c, ops);
        c.fillRect(0, 0, 0, 0); // one more delivery after the last operation
        // A fatal ASSERT needs a function returning void, so failures here are recorded with
        // EXPECT and the function goes on to return whatever it has. Callers therefore check the
        // sizes.
        EXPECT_TRUE(testsupport::writeFile(dir + "ops.txt", ops));
        // FONTCONFIG_FILE gives node the test font configuration, so that both sides choose from
        // the same fonts. The single quotes keep paths with spaces in one piece.
        const std::string command = "FONTCONFIG_FILE='" CANVAS_TEST_FONTS_CONF "' node '" + kPeer + "draw.js' " +
                                    std::to_string(w) + " " + std::to_string(h) + " '" + dir + "ops.txt' '" + dir +
                                    "out.bin'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return {ours, testsupport::readFile(dir + "out.bin")};
    }

    std::string dir;
};

struct Difference {
    int maxChannel = 0;
    int pixelsOverOne = 0;
};

// Walks four bytes a pixel and stops at the end of the shorter string, so two buffers of different
// length could look equal. Assert equal sizes before calling it.
Difference compare(const std::string& a, const std::string& b) {
    Difference d;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        int worst = 0;
        // The bytes go through uint8_t because char may be signed: 255 would read as -1 and seem
        // just 1 away from 0.
        for (size_t k = 0; k < 4; ++k)
            worst = std::max(worst, std::abs(int(uint8_t(a[i + k])) - int(uint8_t(b[i + k]))));
        d.maxChannel = std::max(d.maxChannel, worst);
        // Counts pixels, not channels. Channel differences of 0, 1, 1, 0 are taken as rounding and
        // add nothing; a single difference of 2 adds one.
        d.pixelsOverOne += worst > 1;
    }
    return d;
}

TEST_F(PeerTest, RectanglesClearsAndLinesMatch) {
    struct Case {
        const char* name;
        const char* ops;
        int edgePixels; // anti-aliased edge pixels allowed to differ by more than 1
    };
    // A stroke leaves the path in place, so in "lines" the second stroke draws the first line
    // again at width 4. It then covers y from 8.5 to 12.5, leaving rows 8 and 12 half covered, and
    // even those must agree within 1. Only fractional rectangles and the diagonal get an
    // allowance.
    const Case cases[] = {
        {"rectangles",
         "fillStyle\tred\nfillRect\t2\t3\t10\t7\n"
         "fillStyle\trgba(0,0,255,0.5)\nfillRect\t5\t5\t10\t10\n"
         "fillStyle\t#0f8\nfillRect\t20\t1\t5\t5\n"
         "fillStyle\thsla(120,100%,25%,0.5)\nfillRect\t24\t20\t6\t9\n",
         0},
        {"fractional rectangles", "fillStyle\tnavy\nfillRect\t1.5\t2.25\t7.5\t3.5\nfillRect\t10.7\t10.1\t4\t4\n", 4},
        {"clears",
         "fillStyle\tcoral\nfillRect\t0\t0\t32\t32\nclearRect\t0\t0\t32\t32\n"
         "fillStyle\trgba(40,80,120,0.5)\nfillRect\t3\t3\t4\t4\n",
         0},
        {"lines",
         "strokeStyle\tred\nlineWidth\t1\nmoveTo\t0\t10.5\nlineTo\t32\t10.5\nstroke\n"
         "lineWidth\t4\nmoveTo\t16\t0\nlineTo\t16\t32\nstroke\n",
         0},
        {"diagonal", "strokeStyle\t#123456\nlineWidth\t3\nmoveTo\t2\t2\nlineTo\t28\t20\nlineTo\t5\t30\nstroke\n", 8},
    };
    for (const Case& c : cases) {
        const auto [ours, theirs] = both(32, 32, c.ops);
        ASSERT_EQ(ours.size(), theirs.size()) << c.name;
        const Difference d = compare(ours, theirs);
        // The allowance limits how many pixels differ, not by how much; the largest difference
        // appears only in the message.
        EXPECT_LE(d.pixelsOverOne, c.edgePixels) << c.name << " (largest difference " << d.maxChannel << ")";
    }
}

// Glyph edges may be smoothed differently, so the boxes around the ink are compared rather than
// the pixels. The three cases use left, centre and right alignment, so an anchoring mistake would
// shift a box.
TEST_F(PeerTest, TextInksTheSamePlace) {
    const char* cases[] = {
        "fillStyle\tblack\nfont\t24px sans-serif\nfillText\tHello\t4\t30\n",
        "fillStyle\tblue\nfont\tbold 30px sans-serif\ntextAlign\tcenter\nfillText\tMiddle\t60\t40\n",
        "fillStyle\t#800\nfont\t16px DejaVu Serif\ntextAlign\tright\nfillText\tjumpy q\t116\t20\n",
    };
    for (const char* ops : cases) {
        // The same 120 by 60 is repeated in the bounds lambda, which finds pixels by that width;
        // change them together.
        const auto [ours, theirs] = both(120, 60, ops);
        ASSERT_EQ(ours.size(), theirs.size());
        auto bounds = [](const std::string& px) {
            return canvastest::inkBounds(
                120, 60,
                [&](int x, int y) {
                    return canvastest::deliveredPixel(reinterpret_cast<const unsigned char*>(px.data()), 120, x, y);
                },
                64);
        };
        const canvastest::Bounds a = bounds(ours), b = bounds(theirs);
        // An empty picture has no meaningful edges, so this stops before they are compared.
        ASSERT_FALSE(a.empty()) << ops;
        EXPECT_NEAR(a.left, b.left, 2) << ops;
        EXPECT_NEAR(a.right, b.right, 2) << ops;
        EXPECT_NEAR(a.top, b.top, 2) << ops;
        EXPECT_NEAR(a.bottom, b.bottom, 2) << ops;
    }
}

} // namespace
