// Outside JSON: parsed without recursion, nesting bounded, errors with offsets.
#include "engine/foundation/JsonText.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nested(unsigned depth, char open, char close, const std::string& inner = "") {
    return std::string(depth, open) + inner + std::string(depth, close);
}

// {"a":{"a":...}} with `depth` objects.
std::string nestedObjects(unsigned depth) {
    std::string text;
    for (unsigned i = 0; i < depth; ++i) text += "{\"a\":";
    text += "0";
    return text + std::string(depth, '}');
}

std::string written(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

TEST(JsonText, ReadsWhatTheStrictParserReads) {
    const char* text = "\xEF\xBB\xBF {\"a\": [1, -2, 3.5, 18446744073709551615, true, null], \"s\": \"x\\u00e9\\n\","
                       " \"o\": {\"k\": {}}, \"e\": []}";
    rapidjson::Document doc;
    ASSERT_TRUE(engine::parseJson(doc, text));
    EXPECT_EQ(written(doc), "{\"a\":[1,-2,3.5,18446744073709551615,true,null],\"s\":\"x\xC3\xA9\\n\",\"o\":{\"k\":{}},"
                            "\"e\":[]}");
    // A document read before is replaced.
    ASSERT_TRUE(engine::parseJson(doc, std::string("[7]")));
    EXPECT_EQ(written(doc), "[7]");
}

TEST(JsonText, FailuresLeaveANullDocumentAndSayWhere) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "The document is empty. at offset 0"},
        {"{\"a\": 1,}", "Missing a name for object member. at offset 8"},
        {"[1] 2", "The document root must not be followed by other values. at offset 4"},
        {"{'a': 1}", "Missing a name for object member. at offset 1"},
        {nested(257, '[', ']'), "nesting deeper than 256 levels at offset 256"},
        {"{\"a\":" + nested(256, '[', ']') + "}", "nesting deeper than 256 levels at offset 260"},
    };
    for (const auto& c : cases) {
        rapidjson::Document doc;
        ASSERT_TRUE(engine::parseJson(doc, std::string("{\"kept\": false}")));
        std::string error;
        EXPECT_FALSE(engine::parseJson(doc, c.text, &error)) << c.text.substr(0, 40);
        EXPECT_EQ(error, c.error) << c.text.substr(0, 40);
        EXPECT_TRUE(doc.IsNull()) << c.text.substr(0, 40);
    }
}

TEST(JsonText, NestingUpToTheBoundIsReadAndFarDeeperTextDoesNotRecurse) {
    rapidjson::Document doc;
    ASSERT_TRUE(engine::parseJson(doc, nested(engine::kMaxJsonDepth, '[', ']', "1")));
    const rapidjson::Value* v = &doc;
    for (unsigned i = 0; i < engine::kMaxJsonDepth; ++i) {
        ASSERT_TRUE(v->IsArray() && v->Size() == 1u) << i;
        v = &(*v)[0];
    }
    EXPECT_EQ(v->GetInt(), 1);
    // Far past any native stack when parsed by recursion: refused at the bound.
    std::string error;
    EXPECT_FALSE(engine::parseJson(doc, nested(400000, '[', ']'), &error));
    EXPECT_EQ(error, "nesting deeper than 256 levels at offset 256");
    EXPECT_FALSE(engine::parseJson(doc, nestedObjects(100000), &error));
    EXPECT_EQ(error, "nesting deeper than 256 levels at offset 1280");
    ASSERT_TRUE(engine::parseJson(doc, nestedObjects(engine::kMaxJsonDepth)));
}

} // namespace
