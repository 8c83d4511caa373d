#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "engine/foundation/Ref.h"

namespace engine {

// Decodes image files into pixels the GL layer can upload: PNG, JPEG, TIFF and
// WebP through their libraries, the GPU containers (PVR, PKM, DDS) as they are,
// and TGA. Also builds an image from raw RGBA and saves to PNG or JPEG.
class Image : public Ref {
public:
    enum class Format : int32_t {
        JPG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        ETC2 = 6,
        S3TC = 7,
        TGA = 8,
        UNKNOWN = 10,
    };

    enum class PixelFormat : int32_t {
        NONE = -1,
        AUTO = 0,
        BGRA8888 = 1,
        RGBA8888 = 2,
        RGB888 = 3,
        RGB565 = 4,
        A8 = 5,
        I8 = 6,
        AI88 = 7,
        RGBA4444 = 8,
        RGB5A1 = 9,
        PVRTC4 = 10,
        PVRTC4A = 11,
        PVRTC2 = 12,
        PVRTC2A = 13,
        ETC = 14,
        ETC2_RGB = 15,
        ETC2_RGBA = 16,
        S3TC_DXT1 = 17,
        S3TC_DXT3 = 18,
        S3TC_DXT5 = 19,
    };

    struct PixelFormatInfo {
        uint32_t internalFormat;
        uint32_t format;
        uint32_t type;
        int bpp;
        bool compressed;
        bool alpha;
    };
    using PixelFormatInfoMap = std::map<PixelFormat, PixelFormatInfo>;

    struct MipmapInfo {
        unsigned char* address;
        int offset;
        int len;
    };

    static constexpr int MIPMAP_MAX = 16;

    // Largest pixel buffer any decoder allocates: bounds what a small
    // compressed file can make us allocate.
    static constexpr int64_t MAX_DECODED_BYTES = int64_t(256) * 1024 * 1024;

    Image();
    ~Image() override;

    // The rows of every render format this platform produces.
    static const PixelFormatInfoMap& getPixelFormatInfoMap();
    // The label the device takes the format under; NONE when the device
    // cannot take the data at all (PVRTC without support, ETC1).
    static PixelFormat getDevicePixelFormat(PixelFormat format);

    bool initWithImageFile(const std::string& path);
    bool initWithImageData(const unsigned char* data, ssize_t dataLen);
    // RGBA bytes, dataLen at least width × height × 4.
    bool initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height, int bitsPerComponent,
                         bool preMulti = false);

    // PNG when the name contains ".png" (any case), else JPEG. True when the
    // file was written.
    bool saveToFile(const std::string& filename, bool isToRGB = true);
    // PNG whatever the name; written beside the target and renamed over it.
    bool saveImageToPNG(const std::string& filePath, bool isToRGB);
    // JPEG bytes at the quality (0 to 100); false when encoding fails.
    bool encodeJPEG(int quality, std::vector<unsigned char>* out) const;

    unsigned char* getData() const { return _data; }
    int64_t getDataLen() const { return _dataLen; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    Format getFileType() const { return _fileType; }
    PixelFormat getRenderFormat() const { return _renderFormat; }
    const MipmapInfo* getMipmaps() const { return _mipmaps; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }

    // Entries of renderFormat's row; an all-zero row for a format without one.
    const PixelFormatInfo& getPixelFormatInfo() const;
    int getBitPerPixel() const { return getPixelFormatInfo().bpp; }
    bool hasAlpha() const { return getPixelFormatInfo().alpha; }
    bool isCompressed() const { return getPixelFormatInfo().compressed; }

    // Readers by container, run by initWithImageData after detection.
    bool initWithPngData(const unsigned char* data, ssize_t dataLen);
    bool initWithJpgData(const unsigned char* data, ssize_t dataLen);
    bool initWithTiffData(const unsigned char* data, ssize_t dataLen);
    bool initWithWebpData(const unsigned char* data, ssize_t dataLen);
    bool initWithPVRData(const unsigned char* data, ssize_t dataLen);
    bool initWithPVRv2Data(const unsigned char* data, ssize_t dataLen);
    bool initWithPVRv3Data(const unsigned char* data, ssize_t dataLen);
    bool initWithETCData(const unsigned char* data, ssize_t dataLen);
    bool initWithETC2Data(const unsigned char* data, ssize_t dataLen);
    bool initWithS3TCData(const unsigned char* data, ssize_t dataLen);
    bool initWithTGAData(const unsigned char* data, ssize_t dataLen);

    static Format detectFormat(const unsigned char* data, ssize_t dataLen);

private:
    bool decode(const unsigned char* data, ssize_t dataLen);
    void resetData();
    // Replaces the data by a copy of a compressed payload laid out in
    // `levelCount` levels (offsets into the payload); false when out of memory.
    bool adoptPayload(const unsigned char* payload, uint64_t length, uint32_t width, uint32_t height,
                      PixelFormat format, const MipmapInfo* levels, int levelCount);
    bool saveImageToJPG(const std::string& filePath);
    // RGB rows written by the writer handed to `withFile`.
    bool writeJPEG(int quality, const std::function<bool(const std::function<bool(FILE*)>&)>& withFile) const;

    unsigned char* _data = nullptr;
    int64_t _dataLen = 0;
    int _width = 0;
    int _height = 0;
    Format _fileType = Format::UNKNOWN;
    PixelFormat _renderFormat = PixelFormat::NONE;
    MipmapInfo _mipmaps[MIPMAP_MAX];
    int _numberOfMipmaps = 0;
    bool _hasPremultipliedAlpha = false;
    std::string _filePath;
};

} // namespace engine
