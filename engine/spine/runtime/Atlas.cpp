/*
 * Turns atlas text into pages, which describe textures, and regions, which are rectangles on those
 * pages. Both constructors end in load, which walks the text line by line: a blank line closes the
 * current page, the next line names a new one, and later names become regions of it. Lines are cut
 * into spans and tuples that point into the text, and values are copied out before the next line
 * is read. The first problem stops the parse, leaves its message in _error and empties the atlas,
 * so a failed load keeps no pages or regions. The texture loader is called again when the atlas is
 * cleared or destroyed, so it must outlive the atlas.
 */
#include "engine/spine/runtime/Atlas.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace spine {

TextureLoader::~TextureLoader() = default;

namespace {

// A piece of the atlas text, with end one past its last character. It owns nothing and has no
// terminating zero, so it is valid only while the text is, and lengths must be compared before
// contents.
struct Span {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool equals(const char* text) const {
        size_t n = std::strlen(text);
        return static_cast<size_t>(end - begin) == n && std::memcmp(begin, text, n) == 0;
    }
    String str() const { return String(begin, static_cast<size_t>(end - begin)); }
};

// Counting '\r' as space lets files with CRLF line ends parse like those with plain newlines.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Span trim(const char* begin, const char* end) {
    while (begin < end && isSpace(*begin)) ++begin;
    while (end > begin && isSpace(end[-1])) --end;
    return {begin, end};
}

class Reader {
public:
    Reader(const char* begin, const char* end) : _pos(begin), _end(end) {}
    bool atEnd() const { return _pos >= _end; }
    Span readLine() {
        const char* start = _pos;
        while (_pos < _end && *_pos != '\n') ++_pos;
        Span line = trim(start, _pos);
        // Steps over the newline, if there is one; the last line may end with the text instead.
        if (_pos < _end) ++_pos;
        return line;
    }

private:
    const char* _pos;
    const char* _end;
};

// "key: a, b, c, d" split into the key and up to four values.
struct Tuple {
    Span key;
    Span values[4];
    int count = 0;
};

// Splits at the first colon, then at commas, trimming each part: "size: 64, 32" gives the key
// "size" and two values. "index:" still counts one value, an empty one. Returns false without a
// colon or with more than four values, and the tuple may then be partly filled.
bool parseTuple(const Span& line, Tuple& tuple) {
    const char* colon = line.begin;
    while (colon < line.end && *colon != ':') ++colon;
    if (colon == line.end) return false;
    tuple.key = trim(line.begin, colon);
    tuple.count = 0;
    const char* p = colon + 1;
    while (true) {
        const char* comma = p;
        while (comma < line.end && *comma != ',') ++comma;
        // Checked before storing, since a fifth value would land past the end of the array.
        if (tuple.count == 4) return false;
        tuple.values[tuple.count++] = trim(p, comma);
        if (comma == line.end) break;
        p = comma + 1;
    }
    return true;
}

bool parseInt(const Span& s, int& out) {
    // An empty span has to be refused here: strtol would consume nothing, stop would equal text +
    // 0, and the value would pass as 0. The limit of 15 leaves room for the terminator in text.
    if (s.begin == s.end || s.end - s.begin > 15) return false;
    char text[16];
    size_t n = static_cast<size_t>(s.end - s.begin);
    std::memcpy(text, s.begin, n);
    text[n] = '\0';
    char* stop = nullptr;
    errno = 0;
    long v = std::strtol(text, &stop, 10);
    // The whole span must be digits with an optional sign, so "12px" fails because stop rests on
    // the 'p'. The INT range is tested as well as errno, because long can be wider than int.
    if (stop != text + n || errno != 0 || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool equalsIgnoreCase(const Span& s, const char* text) {
    size_t n = std::strlen(text);
    if (static_cast<size_t>(s.end - s.begin) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char a = s.begin[i], b = text[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// The position in the table is the enum value, so the names must stay in the order of Format:
// "RGB565" gives 3. Case is ignored, and an unknown name falls back to RGBA8888.
Format parseFormat(const Span& s) {
    static const char* names[] = {"Alpha", "Intensity", "LuminanceAlpha", "RGB565", "RGBA4444", "RGB888", "RGBA8888"};
    for (unsigned i = 0; i < 7; ++i)
        if (equalsIgnoreCase(s, names[i])) return static_cast<Format>(i);
    return Format_RGBA8888;
}

// Unknown names stay unknown: the texture loader draws them as linear.
TextureFilter parseFilter(const Span& s) {
    static const char* names[] = {
        "Nearest",           "Linear", "MipMap", "MipMapNearestNearest", "MipMapLinearNearest", "MipMapNearestLinear",
        "MipMapLinearLinear"};
    // Positions are shifted by one against the enum, so "Nearest" at 0 becomes 1 and
    // "MipMapLinearLinear" at 6 becomes 7.
    for (unsigned i = 0; i < 7; ++i)
        if (equalsIgnoreCase(s, names[i])) return static_cast<TextureFilter>(i + 1);
    return TextureFilter_Unknown;
}

// Lines of the newer layout, which is another format.
bool isNewerLayoutKey(const Span& key) {
    return key.equals("bounds") || key.equals("offsets") || key.equals("pma") || key.equals("scale");
}

} // namespace

// The text stays the caller's and needs no terminator, as length bounds it. Failure is reported
// through _error.
Atlas::Atlas(const char* data, int length, const char* dir, TextureLoader* textureLoader, bool createTexture)
    : _textureLoader(textureLoader), _createTexture(createTexture) {
    if (data == nullptr || length < 0) {
        _error = "Atlas text is missing";
        return;
    }
    load(data, data + length, dir);
}

Atlas::Atlas(const String& path, TextureLoader* textureLoader, bool createTexture)
    : _textureLoader(textureLoader), _createTexture(createTexture) {
    int length = 0;
    char* data = SpineExtension::readFile(path, &length);
    if (data == nullptr) {
        _error = "Unable to read atlas file: ";
        _error.append(path);
        return;
    }
    // The directory of the atlas file, without its last separator.
    const char* p = path.buffer();
    // Ends up as the index of the last separator, which is also the length of the text before it:
    // "a/b/c.atlas" gives 3 and the directory "a/b". A bare file name leaves 0, and load then uses
    // page names as paths unchanged.
    size_t dirLength = 0;
    for (size_t i = 0; i < path.length(); ++i)
        if (p[i] == '/' || p[i] == '\\') dirLength = i;
    String dir(p, dirLength);
    load(data, data + length, dir.buffer());
    SpineExtension::free(data, __FILE__, __LINE__);
}

Atlas::~Atlas() { clear(); }

// Pages without a renderer object have no texture to unload. _error is left alone, so load can set
// the message first and then clear.
void Atlas::clear() {
    for (size_t i = 0; i < _pages.size(); ++i) {
        AtlasPage* page = _pages[i];
        if (_textureLoader != nullptr && page->getRendererObject() != nullptr)
            _textureLoader->unloadPageTexture(page->getRendererObject());
        delete page;
    }
    _pages.clear();
    for (size_t i = 0; i < _regions.size(); ++i) delete _regions[i];
    _regions.clear();
}

void Atlas::load(const char* begin, const char* end, const char* dir) {
    // The newer layout is another format: say so rather than where its
    // lines first stop matching.
    for (Reader scan(begin, end); !scan.atEnd();) {
        // Runs before any page is made, so returning here leaves nothing to release.
        Tuple tuple;
        if (parseTuple(scan.readLine(), tuple) && isNewerLayoutKey(tuple.key)) {
            _error = "Atlas uses a newer layout; export it for Spine 3.8";
            return;
        }
    }
    Reader reader(begin, end);
    AtlasPage* page = nullptr;
    Tuple tuple;
    String fail;
    size_t dirLength = dir != nullptr ? std::strlen(dir) : 0;
    int lineNumber = 0;

    // Reads the next line into the shared tuple, overwriting the previous values, so those must be
    // used before the next call. Lines are taken by position: the key is not compared with what,
    // which serves the messages. An expected count of 0 accepts one to four values, for places
    // where the count tells which line it is.
    auto nextTuple = [&](int expected, const char* what) -> bool {
        if (reader.atEnd()) {
            fail = "Atlas ends inside an entry, expecting ";
            fail.append(what);
            return false;
        }
        Span line = reader.readLine();
        ++lineNumber;
        if (!parseTuple(line, tuple)) {
            fail = "Atlas line is not a key and values: line ";
            fail.append(static_cast<long long>(lineNumber));
            return false;
        }
        if (isNewerLayoutKey(tuple.key)) {
            fail = "Atlas uses a newer layout (line ";
            fail.append(static_cast<long long>(lineNumber));
            fail.append("); export it for Spine 3.8");
            return false;
        }
        if (expected != 0 && tuple.count != expected) {
            fail = "Atlas line has the wrong number of values for ";
            fail.append(what);
            fail.append(": line ");
            fail.append(static_cast<long long>(lineNumber));
            return false;
        }
        return true;
    };
    auto intValue = [&](int i, int& out) -> bool {
        if (parseInt(tuple.values[i], out)) return true;
        fail = "Atlas value is not an integer: line ";
        fail.append(static_cast<long long>(lineNumber));
        return false;
    };

    while (!reader.atEnd()) {
        Span line = reader.readLine();
        ++lineNumber;
        // A blank line ends the page, so the next line with text is read as a page name rather
        // than a region name.
        if (line.begin == line.end) {
            page = nullptr;
            continue;
        }
        if (page == nullptr) {
            page = new (__FILE__, __LINE__) AtlasPage(line.str());
            _pages.add(page);
            if (dirLength > 0) {
                page->texturePath = dir;
                char last = dir[dirLength - 1];
                if (last != '/' && last != '\\') page->texturePath.append("/");
                page->texturePath.append(page->name);
            } else {
                page->texturePath = page->name;
            }
            if (!nextTuple(0, "the page size or format")) break;
            // The size line is optional: two values are the size and the format follows, while a
            // single value is already the format.
            if (tuple.count == 2) {
                if (!intValue(0, page->width) || !intValue(1, page->height)) break;
                if (!nextTuple(1, "the page format")) break;
            } else if (tuple.count != 1) {
                fail = "Atlas page header is malformed: line ";
                fail.append(static_cast<long long>(lineNumber));
                break;
            }
            page->format = parseFormat(tuple.values[0]);
            if (!nextTuple(2, "the page filter")) break;
            page->minFilter = parseFilter(tuple.values[0]);
            page->magFilter = parseFilter(tuple.values[1]);
            if (!nextTuple(1, "the page repeat")) break;
            const Span& repeat = tuple.values[0];
            // Both axes clamp unless the value is exactly "x", "y" or "xy"; other words, such as
            // "none", keep the clamp.
            page->uWrap = TextureWrap_ClampToEdge;
            page->vWrap = TextureWrap_ClampToEdge;
            if (repeat.equals("x")) {
                page->uWrap = TextureWrap_Repeat;
            } else if (repeat.equals("y")) {
                page->vWrap = TextureWrap_Repeat;
            } else if (repeat.equals("xy")) {
                page->uWrap = page->vWrap = TextureWrap_Repeat;
            }
            // The size is checked after this call because the loader gets the page itself and can
            // fill in dimensions the header left out. If the check then fails, clear unloads the
            // texture.
            if (_createTexture && _textureLoader != nullptr) _textureLoader->loadPageTexture(*page, page->texturePath);
            if (page->width <= 0 || page->height <= 0) {
                fail = "Atlas page has no size: ";
                fail.append(page->name);
                break;
            }
            continue;
        }

        AtlasRegion* region = new (__FILE__, __LINE__) AtlasRegion();
        // Added to the list before its fields are read, so clear frees it when a later line fails.
        _regions.add(region);
        region->page = page;
        region->name = line.str();

        if (!nextTuple(1, "rotate")) break;
        const Span& rotate = tuple.values[0];
        if (rotate.equals("true")) {
            region->degrees = 90;
        } else if (rotate.equals("false")) {
            region->degrees = 0;
        } else if (!intValue(0, region->degrees)) {
            break;
        }
        if (region->degrees != 0 && region->degrees != 90 && region->degrees != 180 && region->degrees != 270) {
            fail = "Atlas region has an unknown rotation: ";
            fail.append(region->name);
            break;
        }
        // Set for 90 degrees only; 180 and 270 are told apart through degrees.
        region->rotate = region->degrees == 90;

        if (!nextTuple(2, "xy")) break;
        if (!intValue(0, region->x) || !intValue(1, region->y)) break;
        if (!nextTuple(2, "size")) break;
        if (!intValue(0, region->width) || !intValue(1, region->height)) break;

        if (!nextTuple(0, "orig or split")) break;
        // Up to two optional lines of four values may come before the two-value orig line: first
        // the splits, then the pads. The count alone separates them from orig.
        if (tuple.count == 4) {
            region->splits.setSize(4, 0);
            for (int i = 0; i < 4; ++i)
                if (!intValue(i, region->splits[i])) break;
            // The break above leaves only the for loop, so fail is tested to leave the outer loop
            // too.
            if (!fail.isEmpty()) break;
            if (!nextTuple(0, "orig or pad")) break;
            if (tuple.count == 4) {
                region->pads.setSize(4, 0);
                for (int i = 0; i < 4; ++i)
                    if (!intValue(i, region->pads[i])) break;
                if (!fail.isEmpty()) break;
                if (!nextTuple(0, "orig")) break;
            }
        }
        if (tuple.count != 2) {
            fail = "Atlas line has the wrong number of values for orig: line ";
            fail.append(static_cast<long long>(lineNumber));
            break;
        }
        if (!intValue(0, region->originalWidth) || !intValue(1, region->originalHeight)) break;
        int offsetX = 0, offsetY = 0;
        if (!nextTuple(2, "offset")) break;
        if (!intValue(0, offsetX) || !intValue(1, offsetY)) break;
        region->offsetX = static_cast<float>(offsetX);
        region->offsetY = static_cast<float>(offsetY);
        if (!nextTuple(1, "index")) break;
        if (!intValue(0, region->index)) break;

        // The packed rectangle, turned as it lies on the page, inside the page.
        bool turned = region->degrees == 90 || region->degrees == 270;
        // A quarter turn swaps the sides: a 64 by 32 region at 90 degrees covers 32 by 64 on the
        // page. The long long type keeps x + w from overflowing int when the file holds huge
        // numbers.
        long long w = turned ? region->height : region->width;
        long long h = turned ? region->width : region->height;
        if (region->x < 0 || region->y < 0 || region->width < 0 || region->height < 0 || region->originalWidth < 0 ||
            region->originalHeight < 0 || region->x + w > page->width || region->y + h > page->height) {
            fail = "Atlas region lies outside its page: ";
            fail.append(region->name);
            break;
        }
        float pageWidth = static_cast<float>(page->width), pageHeight = static_cast<float>(page->height);
        // Coordinates are fractions of the page, with u2 and v2 taken from the turned size: x 16
        // and w 32 on a page 128 wide give 0.125 and 0.375.
        region->u = region->x / pageWidth;
        region->v = region->y / pageHeight;
        region->u2 = static_cast<float>(region->x + w) / pageWidth;
        region->v2 = static_cast<float>(region->y + h) / pageHeight;
    }
    // Every break out of the loop above has set fail, so an empty fail means the whole text was
    // read.
    if (!fail.isEmpty()) {
        _error = fail;
        clear();
    }
}

// Mirrors the vertical coordinates: v 0.25 and v2 0.5 become 0.75 and 0.5, so v2 is then the
// smaller. A second call undoes the first. The pixel position in y is unchanged.
void Atlas::flipV() {
    for (size_t i = 0; i < _regions.size(); ++i) {
        AtlasRegion* region = _regions[i];
        region->v = 1 - region->v;
        region->v2 = 1 - region->v2;
    }
}

// Searches in file order, so of several regions sharing a name the first is returned, and null
// when none matches. The atlas keeps ownership, and the pointer dies with it.
AtlasRegion* Atlas::findRegion(const String& name) {
    for (size_t i = 0; i < _regions.size(); ++i)
        if (_regions[i]->name == name) return _regions[i];
    return nullptr;
}

} // namespace spine
