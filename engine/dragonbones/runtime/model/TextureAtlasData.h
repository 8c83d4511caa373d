#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/core/Constants.h"
#include "engine/dragonbones/runtime/geom/Rectangle.h"

#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class TextureData;

// One texture atlas: its image and its regions by name. Owns its regions;
// the engine's subclass makes them (createTexture).
class TextureAtlasData : public BaseObject {
public:
    bool autoSearch = false;
    TextureFormat format = TextureFormat::DEFAULT;
    unsigned int width = 0;
    unsigned int height = 0;
    float scale = 1.0f;
    std::string name;
    // Relative to the atlas file.
    std::string imagePath;
    std::map<std::string, TextureData*> textures;

    // A new region record of the engine's kind, from its pool.
    virtual TextureData* createTexture() const = 0;
    // Takes ownership; a region of the same name goes back to its pool.
    virtual void addTexture(TextureData* value);
    TextureData* getTexture(const std::string& textureName) const;
    // The fields, not the regions.
    void copyFrom(const TextureAtlasData& value);

protected:
    void _onClear() override;

private:
    // Regions replaced while armatures used the atlas.
    std::vector<TextureData*> _replaced;
};

// One region of an atlas, in the atlas image's pixels. `frame` (owned; null
// when the image was not trimmed) places the region in the untrimmed image.
class TextureData : public BaseObject {
public:
    // A new zero rectangle, for setFrame (which takes it).
    static Rectangle* createRectangle() { return new Rectangle(); }

    bool rotated = false;
    std::string name;
    Rectangle region;
    Rectangle* frame = nullptr;
    TextureAtlasData* parent = nullptr;

    Rectangle* getRegion() { return &region; }
    Rectangle* getFrame() const { return frame; }
    // Takes ownership; the previous frame is freed.
    void setFrame(Rectangle* value);
    TextureAtlasData* getParent() const { return parent; }
    void setParent(TextureAtlasData* value) { parent = value; }
    // The fields; the frame is copied, not shared.
    void copyFrom(const TextureData& value);

protected:
    void _onClear() override;
};

} // namespace dragonBones
