#pragma once

// The native object behind a script 2D canvas context. It forwards drawing to
// its surface and, after each operation that changes pixels, hands a copy of
// the bitmap (R, G, B, A, rows from the top; un-premultiplied unless asked
// otherwise) to the callback scripts installed. Only text, filled
// rectangles, whole-canvas clears and stroked lines draw anything.
#include "engine/foundation/Data.h"
#include "engine/foundation/math/Geometry.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class CanvasRenderingContext2DImpl;

// A stub: it only reports its life on standard output.
class CanvasGradient {
public:
    CanvasGradient();
    ~CanvasGradient();
    CanvasGradient(const CanvasGradient&) = delete;
    CanvasGradient& operator=(const CanvasGradient&) = delete;
    void addColorStop(float offset, const std::string& color);
};

// Surface pixels (machine ARGB words, premultiplied) to R, G, B, A bytes,
// un-premultiplied unless `premultiplied`.
void canvasPixelsToRGBA(const unsigned char* src, unsigned char* dst, size_t pixelCount, bool premultiplied);

class CanvasRenderingContext2D {
public:
    using CanvasBufferUpdatedCallback = std::function<void(const Data&)>;

    CanvasRenderingContext2D(float width, float height);
    ~CanvasRenderingContext2D();
    CanvasRenderingContext2D(const CanvasRenderingContext2D&) = delete;
    CanvasRenderingContext2D& operator=(const CanvasRenderingContext2D&) = delete;

    void clearRect(float x, float y, float width, float height);
    void fillRect(float x, float y, float width, float height);
    void fillText(const std::string& text, float x, float y, float maxWidth = -1.0f);
    void strokeText(const std::string& text, float x, float y, float maxWidth = -1.0f);
    Size measureText(const std::string& text);
    // Gradients are not drawn here: always null.
    CanvasGradient* createLinearGradient(float x0, float y0, float x1, float y1);
    void save();
    void restore();
    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void stroke();

    // Part of the script API, drawing nothing on this platform.
    void closePath() {}
    void fill() {}
    void rect(float, float, float, float) {}
    void translate(float, float) {}
    void scale(float, float) {}
    void rotate(float) {}
    void transform(float, float, float, float, float, float) {}
    void setTransform(float, float, float, float, float, float) {}
    void _fillImageData(const Data&, float, float, float, float) {}

    void setWidth(float width);
    void setHeight(float height);
    void setLineWidth(float lineWidth);
    void setLineJoin(const std::string&) {}
    void setLineCap(const std::string&) {}
    void setGlobalCompositeOperation(const std::string&) {}
    void setFont(const std::string& font);
    void setTextAlign(const std::string& textAlign);
    void setTextBaseline(const std::string& textBaseline);
    void setFillStyle(const std::string& fillStyle);
    void setStrokeStyle(const std::string& strokeStyle);
    void setPremultiply(bool premultiply) { _premultiply = premultiply; }
    void setCanvasBufferUpdatedCallback(const CanvasBufferUpdatedCallback& callback) { _callback = callback; }
    const CanvasBufferUpdatedCallback& getCanvasBufferUpdatedCallback() const { return _callback; }

    // The script properties. Only the width, height, line width and font
    // change after construction: the other setters act on the surface and
    // leave these strings as they started.
    float _width;
    float _height;
    float _lineWidth = 1.0f;
    std::string _lineJoin = "miter";
    std::string _lineCap = "butt";
    std::string _font = "10px sans-serif";
    std::string _textAlign = "start";
    std::string _textBaseline = "alphabetic";
    std::string _fillStyle = "#000";
    std::string _strokeStyle = "#000";
    std::string _globalCompositeOperation = "source-over";

    CanvasRenderingContext2DImpl* surface() const { return _impl.get(); }

private:
    // Recreates the bitmap at the current size and delivers it when a size
    // changed since the last time.
    void refreshBufferIfDirty();
    void recreateBuffer();
    void deliverBitmap();
    void drawText(const std::string& text, float x, float y, float maxWidth, bool stroked);

    CanvasBufferUpdatedCallback _callback;
    std::unique_ptr<CanvasRenderingContext2DImpl> _impl;
    bool _bufferSizeDirty = true;
    bool _premultiply = false;
};

} // namespace engine
