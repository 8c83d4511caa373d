/*
 * Renders a view by stages. renderView sets up the target, collects the models the view's mask
 * admits, sorts their passes into one list per stage and hands each list to its callback, which
 * can call linkPrograms on it and then draw for the single items. Drawing finds a program for each
 * pass, feeds its uniforms through setProperty, applies the pass's states and issues the call.
 * Texture units are counted in a shared member that draw sets back to zero after each pass. The
 * lists live in recycled pools, and init must come first because renderView and draw use the
 * device unchecked.
 */
#include "engine/renderer/core/BaseRenderer.h"

#include "engine/foundation/Log.h"
#include "engine/renderer/core/BuiltinNames.h"
#include "engine/renderer/core/EffectBase.h"
#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/core/Model.h"
#include "engine/renderer/core/RenderTypes.h"
#include "engine/renderer/core/Scene.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/Program.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <new>

namespace engine {
namespace renderer {

namespace {
// Emptied before every pass, never freed: no allocation per draw.
std::vector<const Pass::Defines*>& defineMaps() {
    // One list serves every renderer in the process, so programs must be looked up on one thread
    // at a time.
    static auto* maps = new std::vector<const Pass::Defines*>();
    return *maps;
}

using Type = TechniqueParameter::Type;
} // namespace

BaseRenderer::BaseRenderer()
    : _drawItemPool([] { return new DrawItem(); }, 100), _stageInfoPool([] { return new StageInfo(); }, 10),
      _viewPool([] { return new View(); }, 8) {}

// The device and default texture are reference counted, while the program library is owned
// outright and deleted.
BaseRenderer::~BaseRenderer() {
    if (_device != nullptr) _device->release();
    delete _programLib;
    if (_defaultTexture != nullptr) _defaultTexture->release();
}

bool BaseRenderer::init(DeviceGraphics* device, const std::vector<ProgramLib::Template>& programTemplates) {
    assignRetained(_device, device);
    delete _programLib;
    // If this allocation fails the library is null, which programOf and linkPrograms check before
    // using it.
    _programLib = new (std::nothrow) ProgramLib(device, programTemplates);
    return true;
}

bool BaseRenderer::init(DeviceGraphics* device, const std::vector<ProgramLib::Template>& programTemplates,
                        Texture2D* defaultTexture) {
    // A null texture leaves an earlier default in place.
    if (defaultTexture != nullptr) assignRetained(_defaultTexture, defaultTexture);
    return init(device, programTemplates);
}

void BaseRenderer::registerStage(const std::string& name, const StageCallback& callback) {
    _stageCallbacks.emplace(name, callback);
}

// Views handed out by requestView are recycled from here on, so don't hold them across frames. The
// draw items need no reset here, as renderView resets them itself.
void BaseRenderer::resetFrame() {
    _stageInfoPool.reset();
    _viewPool.reset();
}

void BaseRenderer::renderView(const View& view, const Scene& scene) {
    _device->setFrameBuffer(view.frameBuffer);
    _device->setViewport(truncToInt32(view.rect.x), truncToInt32(view.rect.y), truncToInt32(view.rect.w),
                         truncToInt32(view.rect.h));
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if ((view.clearFlags & DeviceGraphics::COLOR) != 0) {
        color[0] = view.color.r;
        color[1] = view.color.g;
        color[2] = view.color.b;
        color[3] = view.color.a;
    }
    _device->clear(view.clearFlags, color, static_cast<double>(view.depth), view.stencil);

    _drawItemPool.reset();
    for (Model* model : scene.getModels()) {
        // One shared bit is enough: a model mask of 4 meets a view mask of 6, while a model mask
        // of 1 does not.
        if ((model->getCullingMask() & view.cullingMask) != 0) model->extractDrawItem(*_drawItemPool.add());
    }

    _stageInfoPool.reset();
    const size_t drawItems = _drawItemPool.getLength();
    for (const std::string& stage : view.stages) {
        StageInfo* info = _stageInfoPool.add();
        info->stage = stage;
        // Items (and their pass lists) are reused, so a steady frame allocates nothing.
        std::vector<StageItem>& items = info->items;
        // Index of the next slot to fill, advanced only for items with a pass in this stage. If
        // the second of three draw items has none, the third takes over its slot and count ends at
        // 2.
        size_t count = 0;
        for (size_t i = 0; i < drawItems; ++i) {
            const DrawItem* drawItem = _drawItemPool.getData(i);
            if (drawItem->effect == nullptr) continue;
            if (count == items.size()) items.emplace_back();
            StageItem& item = items[count];
            item.passes.clear();
            // Must be emptied along with the passes: draw prefers listed programs, and a reused
            // slot would otherwise offer those of an earlier view.
            item.programs.clear();
            for (Pass* pass : drawItem->effect->getPasses()) {
                if (pass->getStage() == stage) item.passes.push_back(pass);
            }
            if (item.passes.empty()) continue;
            item.model = drawItem->model;
            item.ia = drawItem->ia;
            item.effect = drawItem->effect;
            item.sortKey = -1;
            ++count;
        }
        // Cuts off slots left from a longer list, so the callback sees only this view's items.
        items.resize(count);
    }

    // Callbacks run after all the lists are built, in the order of the view's stage names; a stage
    // without a callback is skipped. They may reorder or change their list, but must not call
    // renderView on this renderer, which would reset the pool this loop is walking.
    for (size_t i = 0; i < _stageInfoPool.getLength(); ++i) {
        StageInfo* info = _stageInfoPool.getData(i);
        auto it = _stageCallbacks.find(info->stage);
        if (it != _stageCallbacks.end()) it->second(view, info->items);
    }
}

// The list holds pointers to the define maps, not copies, and is refilled on each call. The seed
// starts from _definesHash, so code that changes _defines must update that hash too.
Program* BaseRenderer::programOf(const Pass& pass) {
    if (_programLib == nullptr) return nullptr;
    auto& maps = defineMaps();
    maps.clear();
    uint64_t seed = _definesHash;
    pass.extractDefines(seed, maps);
    maps.push_back(&_defines);
    return _programLib->getProgram(pass.getProgramNameHash(), seed, maps);
}

void BaseRenderer::linkPrograms(std::vector<StageItem>& items) {
    if (_programLib == nullptr) return;
    for (StageItem& item : items) {
        item.programs.clear();
        // As draw: geometry without vertices draws no pass.
        if (item.ia->getVertexBuffer() == nullptr) continue;
        // Null results are stored as well: draw pairs programs with passes by index, so the passes
        // must not be reordered after linking.
        for (const Pass* pass : item.passes) item.programs.push_back(programOf(*pass));
    }
    _programLib->releaseCompiler();
}

void BaseRenderer::draw(const StageItem& item) {
    const Mat4& world = item.model->getWorldMatrix();
    _device->setUniformMat4(kMatWorldHash, world.m);
    // Works on a copy, leaving the model's matrix alone. The inverse transpose keeps normals
    // perpendicular under uneven scaling: a scale of (2, 1, 1) becomes (0.5, 1, 1).
    _tmpMat4 = world;
    _tmpMat4.inverse();
    _tmpMat4.transpose();
    _device->setUniformMat4(kMatWorldITHash, _tmpMat4.m);

    const InputAssembler& ia = *item.ia;
    for (size_t i = 0; i < item.passes.size(); ++i) {
        const Pass* pass = item.passes[i];
        // Geometry without vertices and passes without a program are not drawn.
        if (ia.getVertexBuffer() == nullptr) {
            // Skipped passes give back their units too, so the next pass starts counting at zero.
            _usedTextureUnits = 0;
            continue;
        }
        // Items that were never linked have an empty list and are looked up here. A null found by
        // linkPrograms is taken as it is, without a second lookup.
        _program = i < item.programs.size() ? item.programs[i] : programOf(*pass);
        if (_program == nullptr) {
            _usedTextureUnits = 0;
            continue;
        }

        _device->setVertexBuffer(0, ia.getVertexBuffer(), 0);
        if (ia.getIndexBuffer() != nullptr) _device->setIndexBuffer(ia.getIndexBuffer());
        _device->setPrimitiveType(ia.getPrimitiveType());
        _device->setProgram(_program);

        // Goes by what the program declares, so properties it doesn't use cost nothing. A uniform
        // the pass has no property for, such as the world matrix set above, is left as it was.
        for (const Program::Uniform& uniform : _program->getUniforms()) {
            const TechniqueParameter* param = pass->getProperty(uniform.hash);
            if (param != nullptr) setProperty(*param);
        }
        applyStates(*pass);

        const int32_t start = ia.getStart();
        const int32_t count = ia.getPrimitiveCount();
        // Negative values are raised to 0 first, since -1 cast to size_t would be an enormous
        // count.
        _device->draw(start > 0 ? static_cast<size_t>(start) : 0, count > 0 ? static_cast<size_t>(count) : 0);
        _usedTextureUnits = 0;
    }
}

// Only switches features on; one whose flag is 0 is left untouched, so this relies on the device
// starting each draw with them off.
void BaseRenderer::applyStates(const Pass& pass) {
    auto word16 = [&pass](size_t i) { return static_cast<uint16_t>(pass.getState(i)); };
    // Keeps the low eight bits: a mask of 0x1FF arrives as 0xFF.
    auto word8 = [&pass](size_t i) { return static_cast<uint8_t>(pass.getState(i)); };

    _device->setCullMode(word16(Pass::CULL_MODE));
    if (pass.getState(Pass::BLEND) != 0) {
        _device->enableBlend();
        _device->setBlendFuncSeparate(word16(Pass::BLEND_SRC), word16(Pass::BLEND_DST), word16(Pass::BLEND_SRC_ALPHA),
                                      word16(Pass::BLEND_DST_ALPHA));
        _device->setBlendEquationSeparate(word16(Pass::BLEND_EQ), word16(Pass::BLEND_ALPHA_EQ));
        _device->setBlendColor(static_cast<uint32_t>(pass.getState(Pass::BLEND_COLOR)));
    }
    if (pass.getState(Pass::DEPTH_TEST) != 0) {
        _device->enableDepthTest();
        _device->setDepthFunc(word16(Pass::DEPTH_FUNC));
    }
    if (pass.getState(Pass::DEPTH_WRITE) != 0) _device->enableDepthWrite();
    if (pass.getState(Pass::STENCIL_TEST) != 0) {
        _device->enableStencilTest();
        _device->setStencilFuncFront(word16(Pass::STENCIL_FUNC_FRONT), pass.getState(Pass::STENCIL_REF_FRONT),
                                     word8(Pass::STENCIL_MASK_FRONT));
        _device->setStencilOpFront(word16(Pass::STENCIL_FAIL_OP_FRONT), word16(Pass::STENCIL_ZFAIL_OP_FRONT),
                                   word16(Pass::STENCIL_ZPASS_OP_FRONT), word8(Pass::STENCIL_WRITE_MASK_FRONT));
        _device->setStencilFuncBack(word16(Pass::STENCIL_FUNC_BACK), pass.getState(Pass::STENCIL_REF_BACK),
                                    word8(Pass::STENCIL_MASK_BACK));
        _device->setStencilOpBack(word16(Pass::STENCIL_FAIL_OP_BACK), word16(Pass::STENCIL_ZFAIL_OP_BACK),
                                  word16(Pass::STENCIL_ZPASS_OP_BACK), word8(Pass::STENCIL_WRITE_MASK_BACK));
    }
}

void BaseRenderer::setProperty(const TechniqueParameter& param) {
    const Type type = param.getType();
    if (type == Type::UNKNOWN) {
        engine::log("W/renderer (209): Failed to set technique property, type unknown");
        return;
    }

    // Points at either the parameter or the local fallback, which is declared out here so that it
    // outlives the block filling it.
    const TechniqueParameter* source = &param;
    TechniqueParameter fallback;
    if (param.getData() == nullptr) {
        // A parameter without data is replaced by one of the same name and type, with the default
        // texture for a 2D texture. If that has no data either, the uniform is left unset.
        fallback = TechniqueParameter(param.getName(), type);
        if (type == Type::TEXTURE_2D) fallback.setTexture(_defaultTexture);
        if (fallback.getData() == nullptr) {
            engine::log("W/renderer (225): Failed to set technique property %s, value not found",
                        param.getName().c_str());
            return;
        }
        source = &fallback;
    }

    const uint64_t hash = source->getNameHash();
    if (TechniqueParameter::isTextureType(type)) {
        const uint32_t count = source->getCount();
        if (count == 1) {
            _device->setTexture(hash, static_cast<Texture*>(source->getValue()), allocTextureUnit());
        } else if (count > 1) {
            _textureScratch = source->getTextureArray();
            _unitScratch.clear();
            // Arrays take consecutive units, one per texture and in the same order: three textures
            // after two used units get 2, 3 and 4.
            for (uint32_t i = 0; i < count; ++i) _unitScratch.push_back(allocTextureUnit());
            _device->setTextureArray(hash, _textureScratch, _unitScratch);
        }
        return;
    }
    // Ints and floats are both four bytes wide here, so 64 bytes make 16 values.
    const size_t values = source->getBytes() / 4;
    if (TechniqueParameter::isIntType(type)) {
        _device->setUniformIntArray(hash, values, static_cast<const int32_t*>(source->getData()), source->getCount());
    } else {
        _device->setUniformFloatArray(hash, values, static_cast<const float*>(source->getData()), source->getCount());
    }
}

// The limit only triggers a warning, and the unit is still handed out: with 8 units, the ninth
// request logs and returns 8. Without a device the limit is 0, so each call warns.
int32_t BaseRenderer::allocTextureUnit() {
    const int32_t unit = _usedTextureUnits;
    const int32_t maxUnits = _device != nullptr ? _device->getMaxTextureUnits() : 0;
    if (unit >= maxUnits) {
        engine::log("W/renderer (376): Trying to use %d texture uints while this GPU only supports %d", unit, maxUnits);
    }
    ++_usedTextureUnits;
    return unit;
}

} // namespace renderer
} // namespace engine
