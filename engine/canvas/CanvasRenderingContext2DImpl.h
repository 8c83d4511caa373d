#pragma once

// The drawing surface behind a canvas context: a premultiplied bitmap that
// cairo draws rectangles and lines into and pango-cairo draws text into.
// Coordinates are pixels, origin top left. Engine thread only.
#include "engine/foundation/Data.h"
#include "engine/foundation/math/Color.h"
#include "engine/foundation/math/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;

namespace engine {

class CanvasRenderingContext2DImpl {
public:
    // Largest side cairo accepts, and our bound on the pixel count.
    static constexpr int64_t kMaxSide = 32767;
    static constexpr int64_t kMaxPixels = 16777216;
    // Segments the persistent path keeps; later ones are dropped.
    static constexpr size_t kMaxPathSegments = 65536;
    // Text sizes beyond this overflow pango's fixed-point sizes.
    static constexpr double kMaxFontSize = 1024.0;

    CanvasRenderingContext2DImpl();
    ~CanvasRenderingContext2DImpl();
    CanvasRenderingContext2DImpl(const CanvasRenderingContext2DImpl&) = delete;
    CanvasRenderingContext2DImpl& operator=(const CanvasRenderingContext2DImpl&) = delete;

    // A new transparent bitmap of at least 1 x 1. Too large a size, or a
    // failed allocation, gives 1 x 1 and a log line.
    void recreateBufferWithWidth(int64_t width, int64_t height);
    // The live pixels: width x height, 4 bytes each, premultiplied, in the
    // machine's 32-bit ARGB order (B, G, R, A in memory here).
    const Data& getDataRef();
    int width() const { return static_cast<int>(_width); }
    int height() const { return static_cast<int>(_height); }

    void updateFontWithName(const std::string& name, double size, bool bold);
    const std::string& fontName() const { return _fontName; }
    double fontSize() const { return _fontSize; }
    bool bold() const { return _bold; }
    // The family text is set in: the name (with "-Bold" when bold) when the
    // platform lists it, else the loaded family it maps to, else
    // "sans-serif" (bold by weight).
    const std::string& resolvedFamily() const { return _resolvedFamily; }

    // Whether text is well-formed UTF-8, as the platform's strings need.
    static bool isValidText(const std::string& text);

    Size measureText(const std::string& text);
    // The top-left point where text requested at (x, y) is drawn, given the
    // alignment and baseline.
    struct Point {
        double x, y;
    };
    Point convertDrawPoint(double x, double y, const std::string& text);
    // maxWidth is ignored.
    void fillText(const std::string& text, double x, double y, double maxWidth);
    void strokeText(const std::string& text, double x, double y, double maxWidth);

    void setFillStyleWithRed(double r, double g, double b, double a);
    void setStrokeStyleWithRed(double r, double g, double b, double a);
    const Color4F& fillStyle() const { return _fillStyle; }
    const Color4F& strokeStyle() const { return _strokeStyle; }

    void fillRect(double x, double y, double width, double height);
    // Any rectangle of at least 1 x 1 clears the whole bitmap.
    void clearRect(double x, double y, double width, double height);

    // A restore without a matching save is ignored.
    void saveContext();
    void restoreContext();

    // The path keeps every segment since the surface was made.
    void beginPath() {}
    void moveToX(float x, float y);
    void lineToX(float x, float y);
    size_t pathSegmentCount() const { return _path.size(); }
    // Always into the bitmap; line width 0 is a one-pixel hairline.
    void stroke();

    int textAlign() const { return _textAlign; }
    void setTextAlign(int align) { _textAlign = align; }
    int textBaseLine() const { return _textBaseLine; }
    void setTextBaseLine(int baseLine) { _textBaseLine = baseLine; }
    float lineWidth() const { return _lineWidth; }
    void setLineWidth(float width) { _lineWidth = width; }

private:
    struct Segment {
        bool move;
        double x, y;
    };

    void createSystemFont();
    void layOut(const std::string& text);
    // A cairo context that failed for good (out of memory, say) is made anew
    // over the same pixels; false when there is none.
    bool drawable();
    void releaseContext();
    void appendSegment(bool move, float x, float y);
    double strokeWidth() const;

    std::string _fontName;
    double _fontSize = 0.0;
    std::string _resolvedFamily;
    double _width = 0.0;
    double _height = 0.0;
    cairo_surface_t* _surface = nullptr;
    cairo_t* _context = nullptr;
    int _saveDepth = 0;
    Data _imageData;
    std::vector<Segment> _path;
    bool _pathFullLogged = false;
    int _textAlign = 0;
    int _textBaseLine = 2;
    Color4F _fillStyle{0, 0, 0, 0};
    Color4F _strokeStyle{0, 0, 0, 0};
    float _lineWidth = 0.0f;
    bool _bold = false;
    PangoContext* _pango = nullptr;
    PangoLayout* _layout = nullptr;
    PangoFontDescription* _font = nullptr;
};

} // namespace engine
