/*
 * Turns script texture descriptions into the option structs of the renderer. Full textures and
 * single images arrive as objects whose properties are read one by one, while sub-image updates
 * arrive as one typed array with a packed header before the pixels. Pixel data is not copied: the
 * structs point into the script's typed arrays, so those arrays must stay alive and unchanged in
 * size until the options have been used.
 */
#include "engine/bindings/manual/jsb_conversions_gfx.h"

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/jsb_conversions.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

using engine::renderer::TextureImage;
using engine::renderer::TextureImageOption;
using engine::renderer::TextureOptions;
using engine::renderer::TextureSubImageOption;

namespace {

// The device layer takes 32-bit lengths; a longer array is only read in part.
uint32_t clampLength(size_t length) {
    // Without the clamp a plain cast would wrap: a length of 2^32 + 16 would become 16 instead of
    // the 32-bit maximum.
    return length > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                         : static_cast<uint32_t>(length);
}

// Converts the property when the object has it (also when it is undefined).
template <typename T>
void readPresent(se::Object* obj, const char* key, T* out, bool (*convert)(const se::Value&, T*)) {
    // The converter's result is ignored, but it still writes its default. An absent "width" keeps
    // the value already in the struct, while one present as undefined is overwritten with 0.
    se::Value value;
    if (obj->getProperty(key, &value)) convert(value, out);
}

// Converts the property when the object has it with a defined value.
template <typename T>
void readDefined(se::Object* obj, const char* key, T* out, bool (*convert)(const se::Value&, T*)) {
    // Undefined counts as absent here, so the struct keeps its preset. Null is still converted and
    // so writes the converter's default.
    se::Value value;
    if (obj->getProperty(key, &value) && !value.isUndefined()) convert(value, out);
}

bool seval_to_glenum(const se::Value& v, GLenum* ret) {
    // Reads into a uint32_t first, so that GLenum need not be the same type; the signature is the
    // one readPresent expects for a GLenum field.
    uint32_t value = 0;
    const bool ok = seval_to_uint32(v, &value);
    *ret = value;
    return ok;
}

} // namespace

// One image a mip level; the options' 16-bit sizes allow 17 levels at most.
constexpr uint32_t kMaxTextureImages = 17;

bool seval_to_TextureOptions(const se::Value& v, TextureOptions* ret) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to TextureOption failed!");
    se::Object* obj = v.toObject();
    se::Value images;
    uint32_t count = 0;
    if (obj->getProperty("images", &images) && images.isObject() && images.toObject()->isArray() &&
        images.toObject()->getArrayLength(&count)) {
        // Checked before the loop, so an overlong array fails before any image is added: 17
        // entries pass, 18 do not.
        SE_PRECONDITION2(count <= kMaxTextureImages, false, "Convert parameter to TextureOption failed!");
        se::Object* arr = images.toObject();
        se::Value element;
        for (uint32_t i = 0; i < count; ++i) {
            if (!arr->getArrayElement(i, &element)) continue;
            if (element.isObject() && element.toObject()->isTypedArray()) {
                uint8_t* data = nullptr;
                size_t length = 0;
                element.toObject()->getTypedArrayData(&data, &length);
                TextureImage image;
                image.data = data;
                // A null pointer forces the length to 0, so the pair never promises bytes that
                // cannot be read.
                image.length = data != nullptr ? clampLength(length) : 0;
                ret->images.push_back(image);
            } else if (element.isNull()) {
                // Null adds an empty image, which keeps the later images at their own positions.
                // An entry of another kind is only reported and adds nothing.
                ret->images.push_back(TextureImage());
            } else {
                std::fprintf(stderr, "Texture image isn't a typed array object or null!");
                std::fflush(stderr);
            }
        }
    }

    readPresent(obj, "genMipmaps", &ret->genMipmaps, seval_to_boolean);
    readPresent(obj, "width", &ret->width, seval_to_uint16);
    readPresent(obj, "height", &ret->height, seval_to_uint16);
    readPresent(obj, "glInternalFormat", &ret->glInternalFormat, seval_to_glenum);
    readPresent(obj, "glFormat", &ret->glFormat, seval_to_glenum);
    readPresent(obj, "glType", &ret->glType, seval_to_glenum);

    readDefined(obj, "anisotropy", &ret->anisotropy, seval_to_int32);
    // The filters are read as signed 8-bit values and stored unsigned, so -1 is kept as 255. The
    // pairs hold pointers into `ret`, which is why writing through the copied `member` reaches the
    // struct.
    int8_t filter = 0;
    se::Value value;
    for (auto member : {std::make_pair("minFilter", &ret->minFilter), std::make_pair("magFilter", &ret->magFilter),
                        std::make_pair("mipFilter", &ret->mipFilter)}) {
        if (obj->getProperty(member.first, &value) && !value.isUndefined()) {
            seval_to_int8(value, &filter);
            *member.second = static_cast<uint8_t>(filter);
        }
    }
    readDefined(obj, "wrapS", &ret->wrapS, seval_to_uint16);
    readDefined(obj, "wrapT", &ret->wrapT, seval_to_uint16);
    readDefined(obj, "flipY", &ret->flipY, seval_to_boolean);
    readDefined(obj, "premultiplyAlpha", &ret->premultiplyAlpha, seval_to_boolean);
    readDefined(obj, "compressed", &ret->compressed, seval_to_boolean);
    return true;
}

bool seval_to_TextureImageOption(const se::Value& v, TextureImageOption* ret) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to TextureImageOption failed!");
    se::Object* obj = v.toObject();
    se::Value image;
    // When there is no typed array, data and length stay as the caller set them, and the other
    // properties are still read.
    if (obj->getProperty("image", &image) && image.isObject() && image.toObject()->isTypedArray()) {
        uint8_t* data = nullptr;
        size_t length = 0;
        image.toObject()->getTypedArrayData(&data, &length);
        ret->data = data;
        ret->length = data != nullptr ? clampLength(length) : 0;
    }
    readPresent(obj, "width", &ret->width, seval_to_uint16);
    readPresent(obj, "level", &ret->level, seval_to_int32);
    readPresent(obj, "height", &ret->height, seval_to_uint16);
    readPresent(obj, "flipY", &ret->flipY, seval_to_boolean);
    readPresent(obj, "premultiplyAlpha", &ret->premultiplyAlpha, seval_to_boolean);
    return true;
}

// Reads eight 32-bit words in native byte order: x, y, width, height, level, flipY,
// premultiplyAlpha and the pixel byte count, with the pixels right behind them. `ret` is written
// only after both length checks have passed.
bool seval_to_TextureSubImageOption(const se::Value& v, TextureSubImageOption* ret) {
    constexpr size_t kHeaderBytes = 8 * sizeof(uint32_t);
    uint8_t* data = nullptr;
    size_t length = 0;
    if (v.isObject()) v.toObject()->getTypedArrayData(&data, &length);
    // This must precede the next check, whose subtraction would wrap around for an array shorter
    // than the 32-byte header.
    SE_PRECONDITION2(data != nullptr && length >= kHeaderBytes, false,
                     "Convert parameter to TextureSubImageOption failed!");
    uint32_t words[8];
    // Copying the words out avoids reading through a uint32_t pointer that the byte data may not
    // be aligned for. In a 96-byte array, 64 bytes remain for pixels, so a count of 64 passes and
    // 65 fails.
    std::memcpy(words, data, sizeof(words));
    // The pixels are read in place, so their length must lie inside the array.
    SE_PRECONDITION2(words[7] <= length - kHeaderBytes, false, "Convert parameter to TextureSubImageOption failed!");
    // The casts keep only the low bits: an x of 65537 becomes 1, and a level of 256 becomes 0.
    ret->x = static_cast<uint16_t>(words[0]);
    ret->y = static_cast<uint16_t>(words[1]);
    ret->width = static_cast<uint16_t>(words[2]);
    ret->height = static_cast<uint16_t>(words[3]);
    ret->level = static_cast<uint8_t>(words[4]);
    ret->flipY = words[5] != 0;
    ret->premultiplyAlpha = words[6] != 0;
    ret->imageDataLength = words[7];
    ret->imageData = data + kHeaderBytes;
    return true;
}
