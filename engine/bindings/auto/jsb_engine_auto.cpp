// The "engine" module's classes on `jsb`: the canvas gradient and rendering
// context, the device services, the property-list parser and the file layer.
// Their hand-written members are in jsb_engine_manual.cpp.
#include "engine/bindings/auto/jsb_engine_auto.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_conversions_math.h"
#include "engine/bindings/manual/jsb_engine_manual.h"
#include "engine/canvas/CanvasRenderingContext2D.h"
#include "engine/host/Device.h"
#include "engine/host/FileUtils.h"
#include "engine/host/SAXParser.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/text/LabelRenderer.h"

#include <new>
#include <string>
#include <vector>

using engine::CanvasGradient;
using engine::CanvasRenderingContext2D;
using engine::Data;
using engine::Device;
using engine::FileUtils;
using engine::LabelRenderer;
using engine::SAXParser;
using engine::ValueMap;
using engine::ValueVector;
using jsb::NotNull;

// Describes the module to the binding layer as a table of rows and then installs that table on a
// script object. The converter rows come first, so the rows below can take and return string
// lists, value maps, value vectors, raw data, vectors and sizes. Most rows hand over a native
// member pointer as it stands. A lambda or a defaults wrapper stands in where the native signature
// does not fit a script call: overloads, static functions called through an instance, a C string
// parameter, or trailing arguments a script may omit. Registration runs last and works on whatever
// the rows have collected.
JSB_ARG_CONVERTER(std::vector<std::string>, seval_to_std_vector_string)
JSB_ARG_CONVERTER(ValueMap, seval_to_valuemap)
JSB_ARG_CONVERTER(ValueVector, seval_to_valuevector)
JSB_ARG_CONVERTER(Data, seval_to_Data)
JSB_RESULT_CONVERTER(std::vector<std::string>, std_vector_string_to_seval)
JSB_RESULT_CONVERTER(ValueMap, valuemap_to_seval)
JSB_RESULT_CONVERTER(ValueVector, valuevector_to_seval)
JSB_RESULT_CONVERTER(Data, Data_to_seval)
JSB_RESULT_CONVERTER(engine::Vec4, Vec4_to_seval)
JSB_RESULT_CONVERTER(engine::Size, Size_to_seval)

JSB_MODULE_ROWS()

// ---- CanvasGradient: owned by the script object that made it.
JSB_CLASS(engine, CanvasGradient, CanvasGradient, "CanvasGradient", void)
JSB_OWNED_CONSTRUCTOR(engine, engine, CanvasGradient, CanvasGradient)
JSB_METHOD(engine, CanvasGradient, "addColorStop", addColorStop, &CanvasGradient::addColorStop)

// ---- LabelRenderer: counted; its script object holds the reference it is
// born with. Scripts derive from it ("ctor", "extend").
JSB_CLASS(engine, LabelRenderer, LabelRenderer, "LabelRenderer", void)
JSB_REF_CONSTRUCTOR(engine, engine, LabelRenderer, LabelRenderer)
JSB_METHOD(engine, LabelRenderer, "setEffect", setEffect, &LabelRenderer::setEffect)
JSB_METHOD(engine, LabelRenderer, "render", render, &LabelRenderer::render)
JSB_METHOD(engine, LabelRenderer, "bindNodeProxy", bindNodeProxy, &LabelRenderer::bindNodeProxy)
JSB_CTOR_METHOD(engine, LabelRenderer, js_engine_LabelRenderer_constructor, js_engine_LabelRenderer_finalize)
JSB_EXTEND(engine, LabelRenderer, jsb::extendLabelRenderer)

// ---- CanvasRenderingContext2D: owned by the script object that made it.
// Width and height are read by position; a missing one fails as a
// conversion and the object stays without a context.
JSB_CLASS(engine, CanvasRenderingContext2D, CanvasRenderingContext2D, "CanvasRenderingContext2D", void)
JSB_POSITIONAL_CONSTRUCTOR(engine, engine, CanvasRenderingContext2D, [](float width, float height) {
    // The non-throwing form of new gives a null pointer when memory for the object cannot be had,
    // so that case reaches the binding layer as a null result and not as a C++ exception crossing
    // a script call. It covers only the allocation of the object itself: an exception thrown
    // inside the constructor would still pass through. A script call with 640 and 480 arrives here
    // as 640.0f and 480.0f, already converted.
    return new (std::nothrow) CanvasRenderingContext2D(width, height);
})
#define JSB_CANVAS_METHOD(name)                                                                                        \
    JSB_METHOD(engine, CanvasRenderingContext2D, #name, name, &CanvasRenderingContext2D::name)
JSB_CANVAS_METHOD(restore)
JSB_CANVAS_METHOD(moveTo)
JSB_CANVAS_METHOD(lineTo)
JSB_CANVAS_METHOD(setPremultiply)
JSB_CANVAS_METHOD(setTransform)
JSB_CANVAS_METHOD(stroke)
JSB_CANVAS_METHOD(measureText)
JSB_CANVAS_METHOD(fill)
JSB_CANVAS_METHOD(_fillImageData)
JSB_CANVAS_METHOD(scale)
JSB_CANVAS_METHOD(clearRect)
JSB_CANVAS_METHOD(transform)
JSB_METHOD(engine, CanvasRenderingContext2D, "fillText", fillText,
           jsb::withDefaults(&CanvasRenderingContext2D::fillText, -1.0f))
JSB_METHOD(engine, CanvasRenderingContext2D, "strokeText", strokeText,
           jsb::withDefaults(&CanvasRenderingContext2D::strokeText, -1.0f))
JSB_CANVAS_METHOD(save)
JSB_CANVAS_METHOD(fillRect)
JSB_CANVAS_METHOD(rotate)
JSB_CANVAS_METHOD(beginPath)
JSB_CANVAS_METHOD(rect)
JSB_CANVAS_METHOD(translate)
JSB_CANVAS_METHOD(createLinearGradient)
JSB_CANVAS_METHOD(closePath)
#undef JSB_CANVAS_METHOD

// ---- Device: static functions only.
JSB_CLASS(engine, Device, Device, "Device", void)
#define JSB_DEVICE_STATIC(name) JSB_STATIC(engine, Device, #name, name, &Device::name)
JSB_DEVICE_STATIC(getDevicePixelRatio)
JSB_DEVICE_STATIC(setAccelerometerEnabled)
JSB_DEVICE_STATIC(setAccelerometerInterval)
JSB_DEVICE_STATIC(vibrate)
JSB_DEVICE_STATIC(setKeepScreenOn)
JSB_DEVICE_STATIC(getNetworkType)
JSB_DEVICE_STATIC(getBatteryLevel)
JSB_DEVICE_STATIC(getDeviceRotation)
JSB_DEVICE_STATIC(getDPI)
JSB_DEVICE_STATIC(getSafeAreaEdge)
JSB_DEVICE_STATIC(getDeviceModel)
#undef JSB_DEVICE_STATIC

// ---- SAXParser, seen by scripts as "PlistParser".
JSB_CLASS(engine, SAXParser, SAXParser, "PlistParser", void)
JSB_METHOD(engine, SAXParser, "init", init,
           [](SAXParser* parser, const std::string& encoding) { return parser->init(encoding.c_str()); })

// ---- FileUtils: the process-wide file layer, wrapped without being owned.
JSB_CLASS(engine, FileUtils, FileUtils, "FileUtils", void)
JSB_FINALIZER(engine, engine, FileUtils)
#define JSB_FILES_METHOD(name) JSB_METHOD(engine, FileUtils, #name, name, &FileUtils::name)
JSB_FILES_METHOD(writeDataToFile)
JSB_FILES_METHOD(fullPathForFilename)
JSB_FILES_METHOD(getStringFromFile)
JSB_FILES_METHOD(removeFile)
JSB_FILES_METHOD(getDataFromFile)
JSB_FILES_METHOD(isAbsolutePath)
JSB_METHOD(
    engine, FileUtils, "renameFile", renameFile,
    [](FileUtils* f, const std::string& dir, const std::string& oldName, const std::string& newName) {
        // The form with three strings: a directory, then the old and new names. The lambda is
        // needed because renameFile is overloaded, so its plain member address would be ambiguous
        // in a row. All three parameters have the same type, so a changed order would still
        // compile and rename the wrong thing; keep directory, old, new, as in ("/save/", "a.txt",
        // "b.txt").
        return f->renameFile(dir, oldName, newName);
    },
    [](FileUtils* f, const std::string& oldPath, const std::string& newPath) {
        // The form with two strings, each a path of its own with no directory beside it. As every
        // parameter of both forms is a string, the number of arguments is what tells them apart:
        // ("/save/a.txt", "/save/b.txt") fits this one, and a third string fits the one above.
        return f->renameFile(oldPath, newPath);
    })
JSB_METHOD(engine, FileUtils, "normalizePath", normalizePath,
           [](FileUtils*, const std::string& path) { return FileUtils::normalizePath(path); })
JSB_FILES_METHOD(getDefaultResourceRootPath)
JSB_METHOD(engine, FileUtils, "loadFilenameLookup", loadFilenameLookupDictionaryFromFile,
           &FileUtils::loadFilenameLookupDictionaryFromFile)
JSB_FILES_METHOD(isPopupNotify)
JSB_FILES_METHOD(getValueVectorFromFile)
JSB_FILES_METHOD(getSearchPaths)
JSB_METHOD(engine, FileUtils, "getFileDir", getFileDir,
           [](FileUtils*, const std::string& path) { return FileUtils::getFileDir(path); })
JSB_FILES_METHOD(writeToFile)
JSB_FILES_METHOD(getOriginalSearchPaths)
JSB_FILES_METHOD(listFiles)
JSB_FILES_METHOD(getValueMapFromFile)
JSB_FILES_METHOD(getFileSize)
JSB_METHOD(engine, FileUtils, "getValueMapFromData", getValueMapFromData, jsb::valueMapFromData)
JSB_FILES_METHOD(removeDirectory)
JSB_FILES_METHOD(setSearchPaths)
JSB_FILES_METHOD(writeStringToFile)
JSB_FILES_METHOD(setSearchResolutionsOrder)
JSB_METHOD(engine, FileUtils, "addSearchResolutionsOrder", addSearchResolutionsOrder,
           jsb::withDefaults(&FileUtils::addSearchResolutionsOrder, false))
JSB_METHOD(engine, FileUtils, "addSearchPath", addSearchPath, jsb::withDefaults(&FileUtils::addSearchPath, false))
JSB_FILES_METHOD(writeValueVectorToFile)
JSB_FILES_METHOD(isFileExist)
JSB_FILES_METHOD(purgeCachedEntries)
JSB_FILES_METHOD(fullPathFromRelativeFile)
JSB_FILES_METHOD(getSuitableFOpen)
JSB_FILES_METHOD(writeValueMapToFile)
JSB_FILES_METHOD(getFileExtension)
JSB_FILES_METHOD(setWritablePath)
JSB_FILES_METHOD(setPopupNotify)
JSB_FILES_METHOD(isDirectoryExist)
JSB_FILES_METHOD(setDefaultResourceRootPath)
JSB_FILES_METHOD(getSearchResolutionsOrder)
JSB_FILES_METHOD(createDirectory)
JSB_FILES_METHOD(getWritablePath)
#undef JSB_FILES_METHOD
JSB_CUSTOM_STATIC(engine, FileUtils, "setDelegate", setDelegate, jsb::setFileUtilsDelegate)
JSB_STATIC(engine, FileUtils, "getInstance", getInstance, [] { return FileUtils::getInstance(); })

bool register_all_engine(se::Object* global) {
    // Declared as a local of the whole function, not inside the call, because namespaceObject is
    // given its address to fill in. It stays in scope until the function returns, so the value
    // behind the namespace object is still there while the classes are being installed on it.
    se::Value holder;
    // The namespace object is an argument, so it is found or created before any class is
    // installed. Finding it matters as much as creating it: the audio module registers on the same
    // "jsb" name, and whichever module runs second has to add to the object the first one filled.
    // No class is named here; what gets installed comes from the rows above.
    jsb_this_module().installClasses(jsb::namespaceObject(global, "jsb", &holder));
    // Runs after the last class is installed, so that a script exception left pending by the
    // installation does not surface in whatever script code runs next. Clearing it any earlier
    // would miss exceptions raised by the install itself. The result returned below is a constant
    // and does not depend on whether there was anything to clear.
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
