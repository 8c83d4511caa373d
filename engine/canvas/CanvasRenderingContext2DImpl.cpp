/*
 * Draws rectangles, lines and text with cairo and Pango straight into a block of pixels that
 * _imageData holds. There is nothing to draw on until recreateBufferWithWidth has built the block
 * and the surface over it; from then on the drawing calls ask drawable() for a working context
 * first. Text goes through one shared layout: convertDrawPoint fills and measures it, and the
 * caller then draws that same layout. Drawing calls wrap their changes in a cairo save and
 * restore, so only saveContext leaves state behind. Line segments are kept here rather than in
 * cairo, and they outlive both a stroke and a new bitmap.
 */
#include "engine/canvas/CanvasRenderingContext2DImpl.h"

#include "engine/canvas/FontLoading.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/platform/media/FontManager.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// Wider strokes only cost time: nothing on a canvas is that large.
constexpr double kMaxStrokeWidth = 65536.0;

bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

void setSource(cairo_t* cr, const Color4F& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

} // namespace

CanvasRenderingContext2DImpl::CanvasRenderingContext2DImpl() {
    _pango = pango_font_map_create_context(platform::FontManager::fontMap());
    // Grey antialiasing without hinting, glyphs at their exact positions.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(_pango, options);
    // Pango has taken its own copy of the options by now.
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(_pango, FALSE);
    _layout = pango_layout_new(_pango);
    // Comes last because createSystemFont sets the font on _layout, which has to exist by then.
    updateFontWithName("Arial", 30.0, false);
}

// The surface draws into the bytes of _imageData, so it is released here, before the members
// themselves are destroyed.
CanvasRenderingContext2DImpl::~CanvasRenderingContext2DImpl() {
    releaseContext();
    if (_font) pango_font_description_free(_font);
    g_object_unref(_layout);
    g_object_unref(_pango);
}

// Resets the save depth too, since the counted saves belonged to the context that is going away.
// The pixels in _imageData are left alone.
void CanvasRenderingContext2DImpl::releaseContext() {
    if (_context) cairo_destroy(_context);
    if (_surface) cairo_surface_destroy(_surface);
    _context = nullptr;
    _surface = nullptr;
    _saveDepth = 0;
}

// The new block is allocated before the old surface is released, and the size fields change only
// once the outcome is known. The stored path is not touched, so a later stroke replays old
// segments on the new bitmap.
void CanvasRenderingContext2DImpl::recreateBufferWithWidth(int64_t width, int64_t height) {
    int64_t w = width > 1 ? width : 1;
    int64_t h = height > 1 ? height : 1;
    // The sides are tested first, which keeps w * h far inside 64 bits. 4096 x 4096 is exactly
    // kMaxPixels and passes; 4097 x 4096 is refused although both sides are allowed.
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
        log("Canvas: a bitmap of %lld x %lld pixels is too large, using 1 x 1", static_cast<long long>(w),
            static_cast<long long>(h));
        w = h = 1;
    }
    // Zeroed memory is already a transparent bitmap, four bytes to a pixel.
    auto* bytes = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(w * h * 4), 1));
    if (bytes == nullptr && w * h > 1) {
        log("Canvas: no memory for a bitmap of %lld x %lld pixels, using 1 x 1", static_cast<long long>(w),
            static_cast<long long>(h));
        w = h = 1;
        bytes = static_cast<unsigned char*>(std::calloc(4, 1));
    }
    // The old surface still points at the old bytes, so it must go before _imageData gets new
    // ones.
    releaseContext();
    // Not even four bytes were available: the size becomes 0 x 0, and with no surface drawable()
    // refuses every draw.
    if (bytes == nullptr) {
        _imageData.clear();
        _width = _height = 0.0;
        return;
    }
    _imageData.fastSet(bytes, w * h * 4);
    _width = static_cast<double>(w);
    _height = static_cast<double>(h);
    // Rows are packed without padding, so the stride is w * 4, for instance 12 bytes for a width
    // of 3.
    _surface = cairo_image_surface_create_for_data(bytes, CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h),
                                                   static_cast<int>(w * 4));
    if (cairo_surface_status(_surface) != CAIRO_STATUS_SUCCESS) {
        releaseContext();
        return;
    }
    drawable();
}

// An error in a cairo context is permanent and turns later calls on it into no-ops, so a failed
// context is replaced, not reused. The replacement starts with cairo's default state and no saves,
// hence the depth of 0.
bool CanvasRenderingContext2DImpl::drawable() {
    if (_surface == nullptr) return false;
    if (_context && cairo_status(_context) == CAIRO_STATUS_SUCCESS) return true;
    if (_context) {
        log("Canvas: drawing failed (%s), starting a new context", cairo_status_to_string(cairo_status(_context)));
        cairo_destroy(_context);
    }
    _context = cairo_create(_surface);
    _saveDepth = 0;
    // cairo_create reports failure through the status of the object it returns, not through a null
    // pointer.
    if (cairo_status(_context) == CAIRO_STATUS_SUCCESS) return true;
    cairo_destroy(_context);
    _context = nullptr;
    return false;
}

// The flush makes cairo finish pending drawing, so that the bytes are current when the caller
// reads them.
const Data& CanvasRenderingContext2DImpl::getDataRef() {
    if (_surface) cairo_surface_flush(_surface);
    return _imageData;
}

void CanvasRenderingContext2DImpl::updateFontWithName(const std::string& name, double size, bool bold) {
    _fontName = name;
    // NaN and infinity become 0, negative sizes become 0, and 5000 becomes 1024.
    _fontSize = std::isfinite(size) ? std::fmin(std::fmax(size, 0.0), kMaxFontSize) : 0.0;
    _bold = bold;
    createSystemFont();
}

// For a bold "Foo" the order is "Foo-Bold", then the family that scripts loaded as "Foo", then
// "sans-serif". Only the last asks Pango for a bold weight; the first two are set at normal
// weight. The map of loaded fonts is read here, so a font loaded later takes effect at the next
// updateFontWithName.
void CanvasRenderingContext2DImpl::createSystemFont() {
    bool systemBold = false;
    const std::string named = _bold ? _fontName + "-Bold" : _fontName;
    if (platform::FontManager::hasFamily(named)) {
        _resolvedFamily = named;
    } else {
        const auto& loaded = getRegisteredFontFamilies();
        const auto mapped = loaded.find(_fontName);
        if (mapped != loaded.end() && platform::FontManager::hasFamily(mapped->second)) {
            _resolvedFamily = mapped->second;
        } else {
            _resolvedFamily = "sans-serif";
            systemBold = _bold;
        }
    }
    if (_font) pango_font_description_free(_font);
    _font = pango_font_description_new();
    pango_font_description_set_family(_font, _resolvedFamily.c_str());
    pango_font_description_set_weight(_font, systemBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Absolute sizes are in device units, which makes the font size a pixel size whatever the
    // resolution: 30 becomes 30 * 1024 = 30720.
    pango_font_description_set_absolute_size(_font, _fontSize * PANGO_SCALE);
    pango_layout_set_font_description(_layout, _font);
}

bool CanvasRenderingContext2DImpl::isValidText(const std::string& text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = p + text.size();
    while (p < end) {
        // The lead byte's length is trusted for the step only after the whole sequence has passed.
        // Empty text never enters the loop and counts as valid.
        if (!StringUtils::isWellFormedUTF8Sequence(p, end)) return false;
        p += StringUtils::utf8SequenceLength(*p);
    }
    return true;
}

// Replaces the text of the shared layout, so whatever was laid out before can no longer be drawn.
void CanvasRenderingContext2DImpl::layOut(const std::string& text) {
    if (isValidText(text)) {
        pango_layout_set_text(_layout, text.data(), static_cast<int>(text.size()));
    } else {
        std::string valid;
        StringUtils::getValidUTF8String(text, valid);
        pango_layout_set_text(_layout, valid.data(), static_cast<int>(valid.size()));
    }
}

// Uses the logical extents, which include spacing around the ink, and converts from Pango units:
// 10240 is 10 pixels. The text stays in _layout afterwards.
Size CanvasRenderingContext2DImpl::measureText(const std::string& text) {
    layOut(text);
    PangoRectangle logical;
    pango_layout_get_extents(_layout, nullptr, &logical);
    return Size(static_cast<float>(static_cast<double>(logical.width) / PANGO_SCALE),
                static_cast<float>(static_cast<double>(logical.height) / PANGO_SCALE));
}

CanvasRenderingContext2DImpl::Point CanvasRenderingContext2DImpl::convertDrawPoint(double x, double y,
                                                                                   const std::string& text) {
    // Must run first, because the baseline read at the end comes from the layout this call fills.
    const double width = measureText(text).width;
    if (_textAlign == 2) {
        x -= width;
    } else if (_textAlign == 1) {
        x -= width / 2;
    }
    // With a font size of 30, y = 20 becomes 50 for code 0 and 35 for code 1; other codes take y
    // as the baseline itself. If the layout's baseline lies 28 below its top, the 35 gives a top
    // edge of 7.
    if (_textBaseLine == 0) {
        y += _fontSize;
    } else if (_textBaseLine == 1) {
        y += _fontSize / 2;
    }
    // The first line's baseline lands on y.
    return {x, y - static_cast<double>(pango_layout_get_baseline(_layout)) / PANGO_SCALE};
}

void CanvasRenderingContext2DImpl::fillText(const std::string& text, double x, double y, double /*maxWidth*/) {
    if (text.empty() || !finite(x, y) || !drawable()) return;
    // Also leaves the text in _layout, which is what gets drawn below.
    const Point p = convertDrawPoint(x, y, text);
    cairo_save(_context);
    setSource(_context, _fillStyle);
    cairo_move_to(_context, p.x, p.y);
    pango_cairo_show_layout(_context, _layout);
    cairo_restore(_context);
}

void CanvasRenderingContext2DImpl::strokeText(const std::string& text, double x, double y, double /*maxWidth*/) {
    if (text.empty() || !finite(x, y) || !drawable()) return;
    const Point p = convertDrawPoint(x, y, text);
    cairo_save(_context);
    cairo_move_to(_context, p.x, p.y);
    // Turns the glyph outlines into a cairo path starting at the current point; cairo_stroke then
    // uses that path up.
    pango_cairo_layout_path(_context, _layout);
    setSource(_context, _strokeStyle);
    cairo_set_line_width(_context, strokeWidth());
    cairo_set_line_join(_context, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(_context);
    cairo_restore(_context);
}

void CanvasRenderingContext2DImpl::setFillStyleWithRed(double r, double g, double b, double a) {
    _fillStyle = Color4F(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a));
}

// Colours are read at drawing time, so a new one recolours the whole stored path at the next
// stroke.
void CanvasRenderingContext2DImpl::setStrokeStyleWithRed(double r, double g, double b, double a) {
    _strokeStyle = Color4F(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a));
}

void CanvasRenderingContext2DImpl::fillRect(double x, double y, double width, double height) {
    if (!finite(x, y) || !finite(width, height) || !drawable()) return;
    cairo_save(_context);
    setSource(_context, _fillStyle);
    cairo_rectangle(_context, x, y, width, height);
    cairo_fill(_context);
    cairo_restore(_context);
}

void CanvasRenderingContext2DImpl::clearRect(double /*x*/, double /*y*/, double width, double height) {
    if (_imageData.isNull()) return;
    // Written as a negated test so that NaN returns here as well. 0.9 floors to 0 and is ignored,
    // 1.5 clears.
    if (!(std::floor(width) >= 1.0 && std::floor(height) >= 1.0)) return;
    if (drawable()) {
        // cairo knows when its surface is already clear and skips the work.
        cairo_save(_context);
        cairo_set_operator(_context, CAIRO_OPERATOR_CLEAR);
        cairo_paint(_context);
        cairo_restore(_context);
        cairo_surface_flush(_surface);
        return;
    }
    // Reached when the pixels exist but cairo has no usable context for them.
    std::memset(_imageData.getBytes(), 0, static_cast<size_t>(_imageData.getSize()));
}

void CanvasRenderingContext2DImpl::saveContext() {
    if (!drawable()) return;
    cairo_save(_context);
    ++_saveDepth;
}

void CanvasRenderingContext2DImpl::restoreContext() {
    // cairo breaks for good on a restore without its save.
    if (_saveDepth == 0 || !drawable()) return;
    cairo_restore(_context);
    --_saveDepth;
}

void CanvasRenderingContext2DImpl::appendSegment(bool move, float x, float y) {
    if (!finite(x, y)) return;
    // Segment 65536 is still stored and the next one is dropped. The log flag is never reset, so
    // the message appears once per object.
    if (_path.size() >= kMaxPathSegments) {
        if (!_pathFullLogged) {
            log("Canvas: the path holds %zu segments, later ones are dropped", kMaxPathSegments);
            _pathFullLogged = true;
        }
        return;
    }
    _path.push_back({move, x, y});
}

void CanvasRenderingContext2DImpl::moveToX(float x, float y) { appendSegment(true, x, y); }

void CanvasRenderingContext2DImpl::lineToX(float x, float y) { appendSegment(false, x, y); }

double CanvasRenderingContext2DImpl::strokeWidth() const {
    // Zero, negative and NaN widths all fail this comparison and become 1.
    if (!(_lineWidth > 0.0f)) return 1.0;
    return std::fmin(static_cast<double>(_lineWidth), kMaxStrokeWidth);
}

void CanvasRenderingContext2DImpl::stroke() {
    if (_path.empty() || !drawable()) return;
    cairo_save(_context);
    // The current path is not part of what cairo_save and cairo_restore handle, and fillText may
    // leave a current point behind. Without this, a path that begins with a line would be joined
    // to that point.
    cairo_new_path(_context);
    // cairo consumes a path when it strokes it, so ours is replayed each time.
    for (const Segment& s : _path) {
        if (s.move) {
            cairo_move_to(_context, s.x, s.y);
        } else {
            // With no current point, as when the first segment is a line, cairo treats this as a
            // move.
            cairo_line_to(_context, s.x, s.y);
        }
    }
    setSource(_context, _strokeStyle);
    cairo_set_line_width(_context, strokeWidth());
    cairo_set_line_cap(_context, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(_context, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(_context);
    cairo_restore(_context);
}

} // namespace engine
