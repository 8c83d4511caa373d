/*
 * Loads images for scripts from the network, from base64 data or from a file, and saves raw RGBA
 * pixels to a file. A load parks its script callback under a number, obtains the encoded bytes or
 * a full path, decodes on the image pool and returns to the main thread, where the result object
 * is built and the callback called. Only the number travels with the work, so the decoding thread
 * handles no script value. The decoded image travels together with its ImageInfo, which may point
 * into it. Saving runs entirely inside the script's call.
 */
#include "engine/bindings/manual/jsb_global_image.h"
#include "engine/foundation/MainThread.h"

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/core/PendingCallbacks.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_global.h"
#include "engine/foundation/Base64.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/ThreadPool.h"
#include "engine/host/FileUtils.h"
#include "engine/host/Image.h"
#include "engine/network/Downloader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// These functions belong to the global script functions: their rows are in
// that file, and their reports name it.
const char kGlobalSource[] = "engine/bindings/manual/jsb_global.cpp";

// Reports under the name in kGlobalSource with the current __LINE__, so the #line directives below
// decide the number printed. A line added between such a directive and its report changes that
// number.
#define GLOBAL_REPORT_ERROR(fmt, ...) ::jsb::reportError(kGlobalSource, __LINE__, fmt, ##__VA_ARGS__)

// These must equal OpenGL's own values: they are compared with the format numbers an image
// reports, and scripts receive them as glFormat, glInternalFormat and glType.
constexpr uint32_t kGlRgba = 0x1908;
constexpr uint32_t kGlRgb = 0x1907;
constexpr uint32_t kGlAlpha = 0x1906;
constexpr uint32_t kGlLuminance = 0x1909;
constexpr uint32_t kGlLuminanceAlpha = 0x190A;
constexpr uint32_t kGlBgra = 0x80E1;
constexpr uint32_t kGlUnsignedByte = 0x1401;
constexpr uint32_t kGlUnsignedShort565 = 0x8363;

// Holds what deliverResult tells the script about one decoded picture. The pool thread fills it
// completely before handing it to the main thread, which only reads it, so it needs no lock.
struct ImageInfo {
    uint32_t length = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Points either into the engine::Image, which must then stay alive as long as this is read, or
    // to a converted buffer of its own; ownsData says which.
    uint8_t* data = nullptr;
    uint32_t glFormat = 0;
    uint32_t glInternalFormat = 0;
    uint32_t glType = 0;
    uint8_t bpp = 0;
    uint8_t numberOfMipmaps = 0;
    bool hasAlpha = false;
    bool premultiplyAlpha = false;
    bool compressed = false;
    bool ownsData = false;

    ImageInfo() = default;
    // A copy would share the data pointer, and two destructors would delete the same buffer.
    ImageInfo(const ImageInfo&) = delete;
    ImageInfo& operator=(const ImageInfo&) = delete;
    ~ImageInfo() {
        if (ownsData) delete[] data;
    }
};

using ImageLoader =
    std::function<void(const std::string& fullPath, unsigned char* data, int dataLen, const std::string& errorMsg)>;

// Script callbacks wait in the start's shared table until their image
// arrives; outside a start there is nothing to keep one in: it is let go.
uint64_t keepCallback(const se::Value& callback) { return jsb::PendingCallbacks::keepInStart(callback); }

// Takes the callback out of the table and returns it. Paths that give a request up call this and
// ignore the result, which lets the callback go without calling it.
se::Value takeCallback(uint64_t id) { return jsb::PendingCallbacks::takeFromStart(id); }

// Images from the network come through one downloader of the process,
// kept in memory. Its handlers outlive engine starts: a loader whose start is
// gone finds no callback and calls nothing.
struct ImageDownloads {
    std::unique_ptr<engine::network::Downloader> downloader;
    // Loaders waiting for their download, keyed by task identifier. An entry is erased just before
    // its loader is called, so a loader runs once.
    std::map<std::string, ImageLoader> handlers;
    uint64_t counter = 1000000;
};

ImageDownloads& imageDownloads() {
    // Never destroyed: transfers may still be running when the process ends.
    static auto* downloads = new ImageDownloads;
    return *downloads;
}

// Reports below print the lines they always have.
void onImageData(const engine::network::DownloadTask& task, std::vector<unsigned char>& bytes) {
    ImageDownloads& downloads = imageDownloads();
    if (bytes.empty()) {
#line 67
        GLOBAL_REPORT_ERROR("Getting image from (%s) failed!", task.requestURL.c_str());
        return;
    }
    auto handler = downloads.handlers.find(task.identifier);
    if (handler == downloads.handlers.end()) {
#line 74
        GLOBAL_REPORT_ERROR("Getting image from (%s), callback not found!!", task.requestURL.c_str());
        return;
    }
    // The decode happens later on another thread, so the bytes are copied out of the downloader's
    // buffer. The copy must come from malloc, because the loader releases it with std::free. If
    // the allocation fails the loader still runs, with an error text in place of data, so the
    // script gets an answer.
    auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
    if (copy != nullptr) std::memcpy(copy, bytes.data(), bytes.size());
    // Copied out first, because erasing the entry destroys the stored function.
    const ImageLoader loader = handler->second;
    downloads.handlers.erase(handler);
    loader("", copy, copy != nullptr ? static_cast<int>(bytes.size()) : 0, copy != nullptr ? "" : "Out of memory");
}

// Passes the failure on through the same loader as a success, with no data. A non-empty errorStr
// makes the pool task skip decoding and reaches the script as errorMsg.
void onImageError(const engine::network::DownloadTask& task, int, int, const std::string& errorStr) {
    ImageDownloads& downloads = imageDownloads();
#line 90
    GLOBAL_REPORT_ERROR("Getting image from (%s) failed!", task.requestURL.c_str());
    auto handler = downloads.handlers.find(task.identifier);
    if (handler == downloads.handlers.end()) {
#line 94
        GLOBAL_REPORT_ERROR("Getting image from (%s), callback not found!!", task.requestURL.c_str());
        return;
    }
    const ImageLoader loader = handler->second;
    downloads.handlers.erase(handler);
    loader("", nullptr, 0, errorStr);
}

void downloadImage(const std::string& url, const ImageLoader& loader) {
    ImageDownloads& downloads = imageDownloads();
    // Created on the first network image; both handlers are attached before any task exists, so no
    // result can arrive without one.
    if (!downloads.downloader) {
        downloads.downloader = std::make_unique<engine::network::Downloader>();
        downloads.downloader->onDataTaskSuccess = onImageData;
        downloads.downloader->onTaskError = onImageError;
    }
    // The counter keeps requests apart even when they name the same address: the first is
    // "jsb_loadimage_1000000", the next "jsb_loadimage_1000001".
    const std::string identifier = "jsb_loadimage_" + std::to_string(downloads.counter++);
    // Stored after the create call: a refused task has reported already.
    const auto task = downloads.downloader->createDownloadDataTask(url, identifier);
    if (task) downloads.handlers.emplace(task->identifier, loader);
}

#line 86
void callCallback(const se::Value& callback, const se::ValueArray& args) {
    // A value that is no function is passed over silently, which covers a script that gave no
    // usable callback and an id whose callback is gone. The call's return value is not wanted.
    if (callback.isObject() && callback.toObject()->isFunction()) callback.toObject()->call(args, nullptr);
}

// Every uncompressed image reaches scripts as RGBA with 8 bits a channel.
// Reads only what the image holds; false when it holds less than its size
// says.
bool convertToRgba(const engine::Image& image, ImageInfo* info) {
    // Widened before multiplying, so that the product is not cut to 32 bits.
    const uint64_t pixels = uint64_t(info->width) * info->height;
    uint32_t bytesPerPixel = 0;
    // Size of one source pixel. RGB needs the type as well: the packed 5-6-5 form takes two bytes,
    // the plain form three.
    switch (info->glFormat) {
        case kGlRgb: bytesPerPixel = info->glType == kGlUnsignedShort565 ? 2 : 3; break;
        case kGlLuminanceAlpha: bytesPerPixel = 2; break;
        case kGlLuminance:
        case kGlAlpha: bytesPerPixel = 1; break;
        case kGlBgra: bytesPerPixel = 4; break;
        default:
            std::fputs("unknown image format", stderr);
            std::fflush(stderr);
            info->data = nullptr;
            info->length = 0;
            break;
    }
    if (bytesPerPixel != 0) {
        const uint64_t length = pixels * 4;
        // Checks the source before any pixel is read: 100 by 50 in plain RGB needs 15000 bytes and
        // becomes 20000. The result must also fit the 32-bit length field, so 32768 by 32768,
        // which would need 4294967296 bytes, is refused.
        if (image.getDataLen() < 0 || uint64_t(image.getDataLen()) < pixels * bytesPerPixel ||
            length > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
        auto* dst = new (std::nothrow) uint8_t[length];
        if (dst == nullptr) return false;
        const uint8_t* src = image.getData();
        const uint32_t format = info->glFormat;
        const bool is565 = format == kGlRgb && info->glType == kGlUnsignedShort565;
        for (uint64_t i = 0; i < pixels; ++i) {
            uint8_t* d = dst + i * 4;
            const uint8_t* s = src + i * bytesPerPixel;
            if (is565) {
                // The low byte comes first: the bytes 0x00 and 0xF8 form 0xF800, which splits into
                // red 31, green 0 and blue 0.
                const uint16_t v = uint16_t(s[0] | (s[1] << 8));
                const uint8_t r = uint8_t((v >> 11) & 0x1F), g = uint8_t((v >> 5) & 0x3F), b = uint8_t(v & 0x1F);
                // Widens 5 or 6 bits to 8 by repeating the top bits at the bottom, so full
                // strength stays full: red 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132. A
                // shift alone would stop at 248.
                d[0] = uint8_t((r << 3) | (r >> 2));
                d[1] = uint8_t((g << 2) | (g >> 4));
                d[2] = uint8_t((b << 3) | (b >> 2));
                d[3] = 255;
            } else if (format == kGlRgb) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
            } else if (format == kGlLuminanceAlpha) {
                // The grey value goes to all three colours and the second byte becomes alpha.
                d[0] = d[1] = d[2] = s[0], d[3] = s[1];
            } else if (format == kGlBgra) {
                // Blue comes first in the source, so the first and third bytes change places.
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
            } else {
                d[0] = d[1] = d[2] = s[0], d[3] = 255;
            }
        }
        info->data = dst;
        info->length = uint32_t(length);
        // The packed type no longer fits, as each channel now has a byte of its own.
        if (is565) info->glType = kGlUnsignedByte;
    }
    // From here the fields describe the converted pixels, not the source. hasAlpha becomes true
    // even for a source without alpha, since each pixel now carries an alpha byte;
    // premultiplyAlpha keeps what the image said.
    info->glFormat = info->glInternalFormat = kGlRgba;
    info->bpp = 32;
    info->hasAlpha = true;
    info->ownsData = info->data != nullptr;
    return true;
}

// Describes a decoded image and copies pixels only where it must: compressed and RGBA images lend
// their own buffer, other formats are converted. Null means that the length does not fit 32 bits
// or that the conversion failed; the caller treats it as a failed decode.
std::shared_ptr<ImageInfo> makeImageInfo(const engine::Image& image) {
    auto info = std::make_shared<ImageInfo>();
    const engine::Image::PixelFormatInfo& format = image.getPixelFormatInfo();
    if (image.getDataLen() < 0 || uint64_t(image.getDataLen()) > std::numeric_limits<uint32_t>::max()) return nullptr;
    info->length = uint32_t(image.getDataLen());
    info->width = uint32_t(image.getWidth());
    info->height = uint32_t(image.getHeight());
    info->data = image.getData();
    info->glFormat = format.format;
    info->glInternalFormat = format.internalFormat;
    info->glType = format.type;
    info->bpp = uint8_t(image.getBitPerPixel());
    info->numberOfMipmaps = uint8_t(image.getNumberOfMipmaps());
    info->hasAlpha = image.hasAlpha();
    info->premultiplyAlpha = image.hasPremultipliedAlpha();
    info->compressed = image.isCompressed();
    if (!info->compressed && info->glFormat != kGlRgba && !convertToRgba(image, info.get())) return nullptr;
    return info;
}

void setNumber(se::Object* obj, const char* name, double v) { obj->setProperty(name, se::Value(v)); }

// Main-thread stage: the result object (or the error) goes to the callback.
void deliverResult(uint64_t id, bool ok, const std::shared_ptr<ImageInfo>& info,
                   const std::shared_ptr<engine::Image>& image, const std::string& path, const std::string& errorMsg) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The engine may have been shut down while the image was being decoded, and then there is no
    // script left to answer.
    if (!engine->isValid()) return;
    // Taken before the result is built, so the table no longer holds the callback however the
    // delivery ends.
    const se::Value callback = takeCallback(id);
    se::AutoHandleScope scope;
    // What the callback receives tells the outcome: the result object after a success, an object
    // with errorMsg when an error text came along, and no arguments when decoding failed without
    // one.
    se::ValueArray args;
    if (ok) {
        se::ScopedObjectRoot result(se::Object::createPlainObject());
        se::Value data;
        {
            // Lends the buffer to the conversion, which copies it.
            engine::Data lent;
            lent.fastSet(info->data, info->length);
            Data_to_seval(lent, &data);
            // Takes the pointer back out before lent is destroyed; the pixels belong to info or to
            // the image and must not be freed here.
            lent.takeBuffer();
        }
        result->setProperty("data", data);
        setNumber(result.get(), "width", info->width);
        setNumber(result.get(), "height", info->height);
        result->setProperty("premultiplyAlpha", se::Value(info->premultiplyAlpha));
        setNumber(result.get(), "bpp", info->bpp);
        result->setProperty("hasAlpha", se::Value(info->hasAlpha));
        result->setProperty("compressed", se::Value(info->compressed));
        setNumber(result.get(), "numberOfMipmaps", info->numberOfMipmaps);
        if (info->numberOfMipmaps > 0) {
            se::ScopedObjectRoot mipmaps(se::Object::createArrayObject(info->numberOfMipmaps));
            const engine::Image::MipmapInfo* table = image->getMipmaps();
            // The second bound keeps the loop inside the image's fixed table, whatever count the
            // image reports. Each offset and length is passed on as the image recorded it.
            for (uint32_t i = 0; i < info->numberOfMipmaps && i < uint32_t(engine::Image::MIPMAP_MAX); ++i) {
                se::ScopedObjectRoot level(se::Object::createPlainObject());
                setNumber(level.get(), "offset", table[i].offset);
                setNumber(level.get(), "length", table[i].len);
                mipmaps->setArrayElement(i, se::Value(level.get()));
            }
            result->setProperty("mipmaps", se::Value(mipmaps.get()));
        }
        setNumber(result.get(), "glFormat", info->glFormat);
        setNumber(result.get(), "glInternalFormat", info->glInternalFormat);
        setNumber(result.get(), "glType", info->glType);
        args.emplace_back(result.get());
    } else {
        GLOBAL_REPORT_ERROR("initWithImageFile: %s failed!", path.c_str());
    }
    if (!errorMsg.empty()) {
        se::ScopedObjectRoot error(se::Object::createPlainObject());
        error->setProperty("errorMsg", se::Value(errorMsg));
        args.emplace_back(error.get());
    }
    callCallback(callback, args);
}

// Builds the image loader of one request: it hands the decoding to the
// script image pool and the result to the main thread.
ImageLoader makeLoader(const std::string& path, uint64_t id) {
    // A non-empty fullPath means that the file is to be read; otherwise rawData holds the encoded
    // bytes. The loader takes ownership of rawData, which must come from malloc or be null.
    return [path, id](const std::string& fullPath, unsigned char* rawData, int dataLen, const std::string& errorMsg) {
        // Shared ownership lets the task hold the bytes by value, and they are freed on every way
        // out, including the early return below.
        std::shared_ptr<unsigned char> data(rawData, [](unsigned char* p) { std::free(p); });
        engine::ThreadPool* pool = jsb_get_image_thread_pool();
        // Without a pool nothing can decode, and without a scheduler nothing can reach the main
        // thread. The request is given up: its callback is let go and not called.
        if (pool == nullptr || !engine::MainThread::scheduler()) {
            takeCallback(id);
            return;
        }
        // Captures by value, since the loader has returned by the time a thread runs this; mutable
        // allows the captured data to be reset.
        pool->pushTask([=](int) mutable {
            engine::Image* raw = new (std::nothrow) engine::Image();
            if (raw == nullptr) {
                // Still answer the request, so its callback is let go.
                engine::MainThread::perform(
                    [id, path, errorMsg] { deliverResult(id, false, nullptr, nullptr, path, errorMsg); });
                return;
            }
            std::shared_ptr<engine::Image> image(raw, [](engine::Image* img) { img->release(); });
            bool ok = false;
            // An error text from the download means that there is nothing to decode, so ok stays
            // false and the text goes straight to the delivery.
            if (errorMsg.empty()) {
                if (!fullPath.empty()) {
                    ok = image->initWithImageFile(fullPath);
                } else {
                    ok = image->initWithImageData(data.get(), dataLen);
                    // Gives up this hold on the encoded bytes before makeImageInfo may allocate a
                    // second pixel buffer.
                    data.reset();
                }
            }
            std::shared_ptr<ImageInfo> info;
            if (ok) {
                info = makeImageInfo(*image);
                ok = info != nullptr;
            }
            // image is captured along with info because info->data may point into its buffer,
            // which has to live until the script's copy is made.
            engine::MainThread::perform(
                [id, ok, info, image, path, errorMsg] { deliverResult(id, ok, info, image, path, errorMsg); });
        });
    };
}

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

} // namespace

// Starts one load. True means that the request was taken on, not that the image is good, as that
// is known only when the callback runs. An empty path is answered at once, inside this call, with
// no arguments.
bool jsb_global_load_image(const std::string& path, const se::Value& callback) {
    if (path.empty()) {
        callCallback(callback, se::EmptyValueArray);
        return true;
    }
    // The callback is parked before the source is known, so the failing branches below must take
    // it out again or it would stay in the table.
    const uint64_t id = keepCallback(callback);
    ImageLoader loader = makeLoader(path, id);

    if (startsWith(path, "http://") || startsWith(path, "https://")) {
        downloadImage(path, loader);
        return true;
    }

    if (startsWith(path, "data:")) {
        // The marker is seven characters long: in "data:image/png;base64,AAAA" it is found at 15,
        // and the encoded text starts at 22. Without it the path falls through to the file lookup
        // below.
        const size_t marker = path.find("base64,");
        if (marker != std::string::npos) {
            const std::string encoded = path.substr(marker + 7);
            unsigned char* decoded = nullptr;
            const int length = encoded.size() > std::numeric_limits<unsigned int>::max() - 4
                                   ? 0
                                   : engine::base64Decode(reinterpret_cast<const unsigned char*>(encoded.data()),
                                                          static_cast<unsigned int>(encoded.size()), &decoded);
            // An empty result counts as a failure too. The decoder may have set a buffer all the
            // same, so it is freed here; free accepts null.
            if (length < 1 || decoded == nullptr) {
                std::free(decoded);
                takeCallback(id);
                GLOBAL_REPORT_ERROR("Decode base64 image data failed!");
                return false;
            }
            // Ownership of decoded passes to the loader, which frees it.
            loader("", decoded, length, "");
            return true;
        }
    }

    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string fullPath =
        startsWith(path, "file://") ? files->fullPathForFilename(path.substr(7)) : files->fullPathForFilename(path);
    // An empty answer means that the file was not found. The script learns this from the failed
    // call, and the callback is dropped without being called.
    if (fullPath.empty()) {
        takeCallback(id);
        GLOBAL_REPORT_ERROR("File (%s) doesn't exist!", path.c_str());
        return false;
    }
    // The path alone is passed on; the file is read on the pool thread, so this call does not wait
    // for it.
    loader(fullPath, nullptr, 0, "");
    return true;
}

// Script entry for loading: takes the path and the callback, and returns only whether the request
// could be started.
bool js_loadImage(se::State& s) {
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc != 2) {
        GLOBAL_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", argc, 2);
        return false;
    }
    std::string path;
    seval_to_std_string(args[0], &path);
    return jsb_global_load_image(path, args[1]);
}

// Writes pixels to a file before it returns. The arguments are the pixel bytes, width, height and
// target path, with four bytes expected for each pixel.
bool js_saveImageData(se::State& s) {
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc != 4) {
        GLOBAL_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", argc, 4);
        return false;
    }
    engine::Data data;
    uint32_t width = 0, height = 0;
    std::string path;
    bool ok = true;
    // With &= each conversion runs even after one has failed; the combined outcome is tested once
    // below.
    ok &= seval_to_Data(args[0], &data);
    ok &= seval_to_uint32(args[1], &width);
    ok &= seval_to_uint32(args[2], &height);
    ok &= seval_to_std_string(args[3], &path);
    if (!ok) {
        jsb::reportPrecondition(kGlobalSource, __LINE__, "js_saveImageData",
                                "js_saveImageData : Error processing arguments");
        return false;
    }

    // The array must hold every pixel the size names; the product is taken in
    // 64 bits so a large size cannot wrap to a small one.
    const uint64_t needed = uint64_t(width) * uint64_t(height) * 4;
    bool saved = false;
    // Both sizes must fit the int parameters of initWithRawData. The same limit keeps needed
    // exact, because 2147483647 squared times 4 is still just below 2 to the power of 64. For
    // 65536 by 65536 it is 17179869184, which in 32 bits would have come out as 0.
    if (width <= uint32_t(std::numeric_limits<int>::max()) && height <= uint32_t(std::numeric_limits<int>::max()) &&
        data.getSize() >= 0 && uint64_t(data.getSize()) >= needed) {
        engine::Image* image = new (std::nothrow) engine::Image();
        if (image != nullptr) {
            if (image->initWithRawData(data.getBytes(), static_cast<ssize_t>(data.getSize()), static_cast<int>(width),
                                       static_cast<int>(height), 8, false)) {
                saved = image->saveToFile(path, false);
            }
            // Reached whether or not the pixels were accepted or the file was written, so the
            // image is given back in each case.
            image->release();
        }
    }
    // A failed save shows twice: the result is false, and the call itself returns false as it does
    // for bad arguments.
    s.rval().setBoolean(saved);
    return saved;
}
