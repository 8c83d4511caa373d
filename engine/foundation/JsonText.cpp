/*
 * Builds a RapidJSON document from text and refuses nesting past kMaxJsonDepth. parseJson hands a
 * Parse object to Document::Populate, which calls it with the document; the reader's events then
 * pass through DepthBound into that document. When a container would go too deep, enter() returns
 * false, the parse stops, and Parse keeps the outcome for parseJson's error text.
 */
#include "engine/foundation/JsonText.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace engine {

namespace {

// Hands the reader's events to the document and stops the parse at the
// first array or object past the depth bound.
class DepthBound {
public:
    explicit DepthBound(rapidjson::Document& doc) : _doc(doc) {}

    bool Null() { return _doc.Null(); }
    bool Bool(bool b) { return _doc.Bool(b); }
    bool Int(int i) { return _doc.Int(i); }
    bool Uint(unsigned u) { return _doc.Uint(u); }
    bool Int64(int64_t i) { return _doc.Int64(i); }
    bool Uint64(uint64_t u) { return _doc.Uint64(u); }
    bool Double(double d) { return _doc.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType length, bool copy) { return _doc.RawNumber(s, length, copy); }
    bool String(const char* s, rapidjson::SizeType length, bool copy) { return _doc.String(s, length, copy); }
    bool Key(const char* s, rapidjson::SizeType length, bool copy) { return _doc.Key(s, length, copy); }
    bool StartObject() { return enter() && _doc.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --_depth;
        return _doc.EndObject(members);
    }
    bool StartArray() { return enter() && _doc.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --_depth;
        return _doc.EndArray(elements);
    }

    bool tooDeep() const { return _tooDeep; }

private:
    bool enter() {
        // With a bound of 256, the 256th nested container finds _depth at 255 and is let in; one
        // more inside it finds 256 and is refused.
        if (_depth >= kMaxJsonDepth) {
            _tooDeep = true;
            return false;
        }
        ++_depth;
        return true;
    }

    rapidjson::Document& _doc;
    unsigned _depth = 0;
    bool _tooDeep = false;
};

struct Parse {
    const char* text;
    size_t length;
    rapidjson::ParseResult result;
    bool tooDeep = false;

    bool operator()(rapidjson::Document& doc) {
        rapidjson::MemoryStream memory(text, length);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(memory);
        DepthBound handler(doc);
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseIterativeFlag>(in, handler);
        // A refusal by the handler shows up in the result only as RapidJSON's general termination
        // error, so this flag is what lets parseJson name the depth as the reason.
        tooDeep = handler.tooDeep();
        return !result.IsError();
    }
};

} // namespace

bool parseJson(rapidjson::Document& doc, const char* text, size_t length, std::string* error) {
    Parse parse{text != nullptr ? text : "", text != nullptr ? length : 0, {}};
    doc.Populate(parse);
    if (!parse.result.IsError()) return true;
    // Populate gives doc a new value only when the generator returns true, so after a failure doc
    // would still hold its value from before the call.
    doc.SetNull();
    if (error != nullptr) {
        *error = parse.tooDeep ? "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels"
                               : std::string(rapidjson::GetParseError_En(parse.result.Code()));
        *error += " at offset " + std::to_string(parse.result.Offset());
    }
    return false;
}

} // namespace engine
