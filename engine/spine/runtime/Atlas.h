#pragma once

// The texture atlas text of the 3.8 era: pages and their regions, read
// positionally. A malformed atlas keeps no page and no region, and tells why
// through getError().
#include "engine/spine/runtime/HasRendererObject.h"
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

enum Format : unsigned {
    Format_Alpha,
    Format_Intensity,
    Format_LuminanceAlpha,
    Format_RGB565,
    Format_RGBA4444,
    Format_RGB888,
    Format_RGBA8888
};

enum TextureFilter : unsigned {
    TextureFilter_Unknown,
    TextureFilter_Nearest,
    TextureFilter_Linear,
    TextureFilter_MipMap,
    TextureFilter_MipMapNearestNearest,
    TextureFilter_MipMapLinearNearest,
    TextureFilter_MipMapNearestLinear,
    TextureFilter_MipMapLinearLinear
};

enum TextureWrap : unsigned { TextureWrap_MirroredRepeat, TextureWrap_ClampToEdge, TextureWrap_Repeat };

class AtlasPage : public SpineObject, public HasRendererObject {
public:
    explicit AtlasPage(const String& inName)
        : name(inName), format(Format_RGBA8888), minFilter(TextureFilter_Nearest), magFilter(TextureFilter_Nearest),
          uWrap(TextureWrap_ClampToEdge), vWrap(TextureWrap_ClampToEdge), width(0), height(0) {}

    String name;        // the image file named by the atlas
    String texturePath; // the image directory joined with the name
    Format format;
    TextureFilter minFilter;
    TextureFilter magFilter;
    TextureWrap uWrap;
    TextureWrap vWrap;
    int width;
    int height;
};

class AtlasRegion : public SpineObject, public HasRendererObject {
public:
    AtlasRegion()
        : page(nullptr), x(0), y(0), width(0), height(0), u(0), v(0), u2(0), v2(0), offsetX(0), offsetY(0),
          originalWidth(0), originalHeight(0), index(-1), rotate(false), degrees(0) {}

    AtlasPage* page;
    String name;
    int x, y;          // top-left in the page, y down
    int width, height; // packed size, unrotated
    float u, v, u2, v2;
    float offsetX, offsetY; // of the packed image in the original, from its bottom-left
    int originalWidth, originalHeight;
    int index;
    bool rotate; // degrees == 90
    int degrees;
    Vector<int> splits;
    Vector<int> pads;
};

class TextureLoader : public SpineObject {
public:
    ~TextureLoader() override;
    // Called once per page, after its header and before its regions; may set
    // the page's renderer object and replace its width and height.
    virtual void loadPageTexture(AtlasPage& page, const String& path) = 0;
    // Called once for every page that holds a renderer object, when the atlas goes.
    virtual void unloadPageTexture(void* texture) = 0;
};

class Atlas : public SpineObject {
public:
    Atlas(const char* data, int length, const char* dir, TextureLoader* textureLoader, bool createTexture = true);
    Atlas(const String& path, TextureLoader* textureLoader, bool createTexture = true);
    ~Atlas() override;

    void flipV();
    // The first region of that name, or null.
    AtlasRegion* findRegion(const String& name);
    Vector<AtlasPage*>& getPages() { return _pages; }
    Vector<AtlasRegion*>& getRegions() { return _regions; }
    // Empty when the atlas read; else why nothing was kept.
    const String& getError() const { return _error; }

private:
    void load(const char* begin, const char* end, const char* dir);
    void clear();

    Vector<AtlasPage*> _pages;
    Vector<AtlasRegion*> _regions;
    TextureLoader* _textureLoader;
    bool _createTexture;
    String _error;
};

} // namespace spine
