/*
 * Parses small XML strings and compares the callbacks that reach a delegator with an expected
 * list. A recorder turns each callback into one line of text, and a helper connects it to a parser
 * and returns the lines. The context test bypasses the helper because it reads the recorder after
 * the parse.
 */
#include "engine/host/SAXParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Recorder : public engine::SAXDelegator {
public:
    void startElement(void* ctx, const char* name, const char** atts) override {
        std::string line = "start " + std::string(name);
        for (const char** a = atts; *a; ++a) line += " " + std::string(*a);
        events.push_back(line);
        lastCtx = ctx;
    }
    void endElement(void*, const char* name) override { events.push_back("end " + std::string(name)); }
    // The length counts bytes, not characters: six characters, one of them two bytes long, are
    // recorded with 7.
    void textHandler(void*, const char* s, int len) override {
        events.push_back("text " + std::string(s, static_cast<size_t>(len)) + " " + std::to_string(len));
    }
    std::vector<std::string> events;
    void* lastCtx = nullptr;
};

// The recorder lives only for this call, so a parser passed in needs a new delegator before it
// parses again.
std::vector<std::string> walk(const std::string& xml, engine::SAXParser* parser = nullptr) {
    engine::SAXParser local;
    if (!parser) parser = &local;
    Recorder r;
    EXPECT_TRUE(parser->init("UTF-8"));
    parser->setDelegator(&r);
    EXPECT_TRUE(parser->parse(xml.data(), xml.size()));
    return r.events;
}

} // namespace

TEST(SAXParserTest, EventsInDocumentOrder) {
    // Text keeps its spaces; tinyxml2 drops text that is only white space.
    const auto events =
        walk("<?xml version=\"1.0\"?><!-- c --><root a=\"1\" b=\"2\">h\xC3\xA9 &amp; x<e/> <f> t </f></root>");
    const std::vector<std::string> expected = {
        "start root a 1 b 2", "text h\xC3\xA9 & x 7", "start e", "end e", "start f", "text  t  3", "end f", "end root",
    };
    EXPECT_EQ(events, expected);
}

TEST(SAXParserTest, ContextIsTheParser) {
    engine::SAXParser parser;
    Recorder r;
    parser.setDelegator(&r);
    const std::string xml = "<a/>";
    parser.parse(xml.data(), xml.size());
    EXPECT_EQ(r.lastCtx, &parser);
}

TEST(SAXParserTest, ErrorsAreNotReported) {
    // The walk covers what was parsed and still succeeds.
    EXPECT_TRUE(walk("<a><b>").size() <= 4u);
    EXPECT_TRUE(walk("").empty());
    engine::SAXParser parser; // no delegator
    // Eight is the full length of the string; without a delegator the walk must still succeed.
    EXPECT_TRUE(parser.parse("<a>t</a>", 8));
}
