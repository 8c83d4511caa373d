/*
 * Draws a posed skeleton into the shared mesh buffers and manages the references that keep the
 * skeleton and its data alive. Every way of giving the display a skeleton passes through
 * replaceSkeleton, which swaps skeleton and keepers and then has initialize set the pose and join
 * the middleware manager. On each frame render resets the node's assembler, passes the draw order
 * to a short-lived SkeletonDrawer and closes the optional debug records. The drawer reads the
 * display's settings directly from its fields. update does nothing here, so what gets drawn is the
 * pose last put on the skeleton.
 */
#include "engine/spine/SkeletonRenderer.h"

#include "engine/foundation/Log.h"
#include "engine/middleware/IOTypedArray.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/middleware/SegmentWriter.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/Retained.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "engine/spine/AttachUtil.h"
#include "engine/spine/AttachmentVertices.h"
#include "engine/spine/EngineLoaders.h"
#include "engine/spine/RenderSegments.h"
#include "engine/spine/RuntimeKeepers.h"
#include "engine/spine/SkeletonDataMgr.h"
#include "engine/spine/VertexEffectDelegate.h"
#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/BoneData.h"
#include "engine/spine/runtime/Color.h"
#include "engine/spine/runtime/Skeleton.h"
#include "engine/spine/runtime/SkeletonBinary.h"
#include "engine/spine/runtime/SkeletonClipping.h"
#include "engine/spine/runtime/SkeletonData.h"
#include "engine/spine/runtime/SkeletonJson.h"
#include "engine/spine/runtime/Slot.h"
#include "engine/spine/runtime/SlotData.h"
#include "engine/spine/runtime/VertexEffect.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <typeinfo>
#include <vector>

namespace spine {

namespace {

// 102,400 floats.
constexpr size_t kDebugBufferBytes = 409600;

// Atlases that a display reads from files get no page textures: no provider
// is set while they load.
EngineTextureLoader& fileTextureLoader() {
    // Built on first use and kept for the rest of the run, since each atlas read through
    // readAtlasFile is given its address.
    static EngineTextureLoader loader;
    return loader;
}

// The caller owns the atlas. initWithFile passes it to a SkeletonDataInfo, whose destructor
// deletes it.
Atlas* readAtlasFile(const std::string& atlasFile) { return new Atlas(atlasFile.c_str(), &fileTextureLoader(), true); }

// Gives back one reference and nulls the field, so a second call on the same field does nothing.
template <typename T>
void dropRetained(T*& field) {
    if (field != nullptr) field->release();
    field = nullptr;
}

// A retained keeper of `data`: the one it has, else, when the caller hands
// the data over, a new one; null for data the caller keeps alive itself.
engine::Ref* holdData(SkeletonData* data, bool ownsSkeletonData) {
    if (data == nullptr) return nullptr;
    engine::Ref* keeper = nullptr;
    holdKeeper(&keeper, keeperOf(data));
    // An existing keeper wins even when the caller hands the data over: a second SkeletonDataInfo
    // would delete the same data again. The new one gets no atlas or loader, so it frees the data
    // alone and those two stay with whoever made them.
    if (keeper == nullptr && ownsSkeletonData) keeper = new SkeletonDataInfo(data, nullptr, nullptr, {});
    return keeper;
}

} // namespace

// One render call's walk over the draw order: appends each drawn slot to the
// shared mesh buffer and describes the segments to the node's assembler.
class SkeletonDrawer {
public:
    // Needs a bound node proxy, because the world matrix is read through it without a test; render
    // checks this first. A vertex is 5 floats (x, y, u, v and one packed colour, 20 bytes) or,
    // with tint, 6 floats (a second packed colour, 24 bytes). The mesh buffer passed in must have
    // the same format.
    SkeletonDrawer(SkeletonRenderer& renderer, engine::renderer::CustomAssembler& assembler,
                   engine::middleware::MeshBuffer& meshBuffer)
        : _r(renderer), _assembler(assembler), _writer(assembler, meshBuffer), _format(renderer._useTint ? 6 : 5),
          _vertexBytes(static_cast<size_t>(_format) * 4), _world(renderer._node.getNodeProxy()->getWorldMatrix()) {
        if (renderer._effectDelegate != nullptr) _vertexEffect = renderer._effectDelegate->getVertexEffect();
    }

    // Walks the draw order but opens and closes the range by the slot's index in the skeleton
    // data. With start 3 and end 5, drawing begins at the slot with data index 3 and stops after
    // the one with index 5, whatever lies between them in the draw order. With both at -1 the
    // range is open from the first slot on.
    void drawSlots() {
        Skeleton& skeleton = *_r._skeleton;
        SkeletonClipping& clipper = *_r._clipper;
        bool inRange = _r._startSlotIndex == -1 && _r._endSlotIndex == -1;
        if (_vertexEffect != nullptr) _vertexEffect->begin(skeleton);
        Vector<Slot*>& drawOrder = skeleton.getDrawOrder();
        for (size_t i = 0; i < drawOrder.size(); ++i) {
            Slot& slot = *drawOrder[i];
            const int index = slot.getData().getIndex();
            if (!inRange && !(_r._startSlotIndex >= 0 && _r._startSlotIndex == index)) {
                // A slot outside the range may still be the one at which a running clip ends, so
                // the clipper is told about it too.
                clipper.clipEnd(slot);
                continue;
            }
            // Takes effect from the next slot on, so the end slot itself is still drawn.
            inRange = !(_r._endSlotIndex >= 0 && _r._endSlotIndex == index);
            drawSlot(slot);
        }
        // Closes a clip whose end slot did not come up. The clipper belongs to the display and is
        // reused, so an open clip would carry over into the next render.
        clipper.clipEnd();
        if (_vertexEffect != nullptr) _vertexEffect->end();
        _writer.close();
    }

private:
    // Writes the slot at the writer's cursors and commits it only in append, so the early returns
    // leave nothing added. Each way out reports the slot to clipEnd, except the one that starts a
    // clip: a slot that draws nothing may still be the end of one.
    void drawSlot(Slot& slot) {
        SkeletonClipping& clipper = *_r._clipper;
        Attachment* attachment = slot.getAttachment();
        // Tested before the clipping type, so a clipping attachment on a slot with alpha 0 starts
        // no clip.
        if (attachment == nullptr || slot.getColor().a == 0) {
            clipper.clipEnd(slot);
            return;
        }
        // Compares the exact type: an attachment of a class derived from ClippingAttachment would
        // not start a clip here.
        if (typeid(*attachment) == typeid(ClippingAttachment)) {
            clipper.clipStart(slot, static_cast<ClippingAttachment*>(attachment));
            return;
        }
        // Other attachments, and slots whose page has no texture, draw nothing.
        const DrawnAttachment drawn = drawnAttachment(*attachment);
        if (drawn.vertices == nullptr || drawn.color->a == 0) {
            clipper.clipEnd(slot);
            return;
        }
        AttachmentVertices* vertices = drawn.vertices;
        const TriangleSet& triangles = *vertices->triangles;
        bool moved =
            _writer.reserve(static_cast<size_t>(triangles.vertexCount), static_cast<size_t>(triangles.indexCount));
        // Must come before the positions are computed: in the 5-float format it copies whole
        // vertices and would overwrite them.
        copyTemplate(triangles);
        float* positions = vertexFloats();
        computeWorldPositions(drawn, *attachment, slot, positions, static_cast<size_t>(_format));
        // Both debug records are taken before clipping, vertex effects and the batch move, so they
        // show the full attachment in the skeleton's own space.
        if (drawn.region && _r._debugSlotsEnabled) writeSlotRecord(positions);
        if (!drawn.region && _r._debugMeshEnabled) writeMeshRecord(positions, triangles);
        std::memcpy(_writer.indexCursor(), triangles.indices,
                    static_cast<size_t>(triangles.indexCount) * sizeof(uint16_t));

        Colors colors;
        // Checked after the debug records, so a slot hidden only by the node's or the skeleton's
        // alpha still leaves its outline there.
        if (!slotColors(slot, *drawn.color, &colors)) {
            clipper.clipEnd(slot);
            return;
        }
        size_t vertexCount = static_cast<size_t>(triangles.vertexCount);
        size_t indexCount = static_cast<size_t>(triangles.indexCount);
        if (clipper.isClipping()) {
            // Reads the vertices just written in place: texture coordinates start two floats into
            // each vertex, and the stride is counted in floats. The results land in the clipper's
            // own vectors, so the space at the cursor can be overwritten afterwards.
            clipper.clipTriangles(vertexFloats(), indexPointer(), indexCount, vertexFloats() + 2,
                                  static_cast<size_t>(_format));
            Vector<float>& clippedVertices = clipper.getClippedVertices();
            Vector<unsigned short>& clippedTriangles = clipper.getClippedTriangles();
            Vector<float>& clippedUVs = clipper.getClippedUVs();
            if (clippedTriangles.size() == 0) {
                clipper.clipEnd(slot);
                return;
            }
            // Clipped positions are packed x, y pairs, so 12 floats make 6 vertices.
            vertexCount = clippedVertices.size() / 2;
            indexCount = clippedTriangles.size();
            // Clipping can yield more vertices than the template had, so room is asked for again.
            // reserve stands on the left of the || so that it is called in any case, and a move
            // reported by the first call is not lost.
            moved = _writer.reserve(vertexCount, indexCount) || moved;
            std::memcpy(indexPointer(), clippedTriangles.buffer(), indexCount * sizeof(uint16_t));
            float* out = vertexFloats();
            // Only position and texture coordinates are rebuilt here; whatever the colour bytes
            // held is replaced by writeColors.
            for (size_t v = 0; v < vertexCount; ++v) {
                float* vertex = out + v * static_cast<size_t>(_format);
                vertex[0] = clippedVertices[2 * v];
                vertex[1] = clippedVertices[2 * v + 1];
                vertex[2] = clippedUVs[2 * v];
                vertex[3] = clippedUVs[2 * v + 1];
            }
        }
        writeColors(vertexCount, colors);

        const auto textureName = static_cast<uint32_t>(vertices->texture->getNativeTexture()->getHandle());
        const int blendMode = static_cast<int>(slot.getData().getBlendMode());
        // Reached only by slots that passed the transparency and clipping tests, so a hidden slot
        // asks for no segment. The key combines texture and blend mode with the display's alpha
        // mode, tint, batching and effect hash, the settings that have to agree for a segment's
        // effect to fit.
        _writer.segmentFor(textureName, blendMode, moved, [&](size_t index) {
            const double key = segmentKey(textureName, blendMode, _r._premultipliedAlpha, _r._useTint, _r._batchEnabled,
                                          _r._node.getEffect()->getHash());
            setUpSegmentEffect(_assembler, index, *_r._node.getEffect(), vertices->texture->getNativeTexture(), key,
                               blendFactors(blendMode, _r._premultipliedAlpha));
        });
        if (vertexCount > 0 && indexCount > 0) append(vertexCount, indexCount);
        clipper.clipEnd(slot);
    }

    // Reads the cursor afresh on each call. The second reserve in drawSlot may move it, so a
    // pointer taken before that call must not be used after it.
    float* vertexFloats() { return reinterpret_cast<float*>(_writer.vertexCursor()); }
    uint16_t* indexPointer() { return _writer.indexCursor(); }

    // The template has the layout without tint. At 5 floats it is copied as one block. At 6 the
    // strides differ, so only u and v are placed, 8 bytes into each 24-byte vertex: vertex 2 gets
    // them at byte 56. Positions and colours follow in later steps.
    void copyTemplate(const TriangleSet& triangles) {
        uint8_t* out = _writer.vertexCursor();
        if (_format == 5) {
            std::memcpy(out, triangles.vertices, static_cast<size_t>(triangles.vertexCount) * sizeof(V2F_T2F_C4B));
            return;
        }
        for (int v = 0; v < triangles.vertexCount; ++v) {
            std::memcpy(out + static_cast<size_t>(v) * _vertexBytes + 8, &triangles.vertices[v].u, 2 * sizeof(float));
        }
    }

    // Channels as floats scaled to 255, which colorByte turns into bytes in writeColors; darkAlpha
    // is a byte already.
    struct Colors {
        float light[4];
        float dark[3];
        uint8_t darkAlpha;
    };

    // False when the slot is transparent.
    bool slotColors(Slot& slot, const Color& attachmentColor, Colors* out) const {
        const Color& skeletonColor = _r._skeleton->getColor();
        const engine::Color4F& node = _r._nodeColor;
        const Color& slotColor = slot.getColor();
        const float alpha = skeletonColor.a * slotColor.a * attachmentColor.a * node.a * 255;
        if (alpha == 0) return false;
        // With premultiplied alpha the colour is scaled by the combined alpha: at 0.5 overall a
        // white channel becomes 127.5, otherwise it stays 255.
        const float m = _r._premultipliedAlpha ? alpha : 255;
        // The slot's own colour is left out at this point because r, g and b are the common base:
        // light multiplies them by the slot's colour, dark by its dark colour.
        const float r = m * (node.r * skeletonColor.r * attachmentColor.r);
        const float g = m * (node.g * skeletonColor.g * attachmentColor.g);
        const float b = m * (node.b * skeletonColor.b * attachmentColor.b);
        out->light[0] = r * slotColor.r;
        out->light[1] = g * slotColor.g;
        out->light[2] = b * slotColor.b;
        out->light[3] = alpha;
        if (slot.hasDarkColor()) {
            const Color& dark = slot.getDarkColor();
            out->dark[0] = r * dark.r;
            out->dark[1] = g * dark.g;
            out->dark[2] = b * dark.b;
        } else {
            out->dark[0] = out->dark[1] = out->dark[2] = 0;
        }
        // This byte carries the premultiplied setting, not an opacity.
        out->darkAlpha = _r._premultipliedAlpha ? 255 : 0;
        return true;
    }

    // Without a vertex effect the bytes worked out before the loop serve all vertices. With one,
    // each vertex starts again from the same unrounded colours, so what the effect does to one
    // does not leak into the next.
    void writeColors(size_t vertexCount, const Colors& colors) {
        uint8_t* out = _writer.vertexCursor();
        uint8_t light[4], dark[4];
        for (int k = 0; k < 4; ++k) light[k] = colorByte(colors.light[k]);
        for (int k = 0; k < 3; ++k) dark[k] = colorByte(colors.dark[k]);
        dark[3] = colors.darkAlpha;
        for (size_t v = 0; v < vertexCount; ++v) {
            uint8_t* vertex = out + v * _vertexBytes;
            if (_vertexEffect != nullptr) {
                auto* f = reinterpret_cast<float*>(vertex);
                Color lightColor(colors.light[0] / 255, colors.light[1] / 255, colors.light[2] / 255,
                                 colors.light[3] / 255);
                Color darkColor;
                if (_format == 6) {
                    darkColor.set(colors.dark[0] / 255, colors.dark[1] / 255, colors.dark[2] / 255,
                                  static_cast<float>(colors.darkAlpha) / 255);
                }
                // The effect gets the vertex's own floats by reference and may change position and
                // texture coordinates as well as colours. It runs after clipping and before
                // append, so it sees clipped vertices in the skeleton's space, with colours from 0
                // to 1 rather than 0 to 255.
                _vertexEffect->transform(f[0], f[1], f[2], f[3], lightColor, darkColor);
                light[0] = colorByte(lightColor.r * 255);
                light[1] = colorByte(lightColor.g * 255);
                light[2] = colorByte(lightColor.b * 255);
                light[3] = colorByte(lightColor.a * 255);
                // Only three channels are taken back: dark[3] keeps the premultiplied setting
                // whatever the effect did to the alpha.
                dark[0] = colorByte(darkColor.r * 255);
                dark[1] = colorByte(darkColor.g * 255);
                dark[2] = colorByte(darkColor.b * 255);
            }
            // Four floats of position and texture coordinates fill bytes 0 to 15, so light sits at
            // 16 and, with tint, dark at 20.
            std::memcpy(vertex + 16, light, 4);
            if (_format == 6) std::memcpy(vertex + 20, dark, 4);
        }
    }

    // Moves batched vertices by the node's world matrix, then commits them. The move has to be the
    // last change to the vertices, since clipping and vertex effects work in the skeleton's space.
    // Without a matrix they stay as they are.
    void append(size_t vertexCount, size_t indexCount) {
        if (_r._batchEnabled && _world != nullptr) {
            engine::middleware::PositionMover(*_world).moveAll(_writer.vertexCursor(), vertexCount, _vertexBytes, 2);
        }
        _writer.append(vertexCount, indexCount);
    }

    // Record layout: type 1, the number of floats that follow (8), then x and y of the four
    // corners. Corners are _format floats apart in the vertex data. The buffer exists because
    // render makes it whenever a debug flag is on.
    void writeSlotRecord(const float* positions) {
        engine::middleware::IOBuffer& debug = *_r._debugBuffer;
        debug.writeFloat32(1);
        debug.writeFloat32(8);
        for (int v = 0; v < 4; ++v) {
            debug.writeFloat32(positions[v * _format]);
            debug.writeFloat32(positions[v * _format + 1]);
        }
    }

    // Record layout: type 2, the number of floats that follow, then x and y of each triangle's
    // corners, with shared vertices repeated. Two triangles have 6 indices and give 12 floats. The
    // count agrees with what is written as long as the index count is a multiple of 3.
    void writeMeshRecord(const float* positions, const TriangleSet& triangles) {
        engine::middleware::IOBuffer& debug = *_r._debugBuffer;
        debug.writeFloat32(2);
        debug.writeFloat32(static_cast<float>(2 * triangles.indexCount));
        for (int k = 0; k + 2 < triangles.indexCount; k += 3) {
            for (int corner = 0; corner < 3; ++corner) {
                const int v = triangles.indices[k + corner];
                debug.writeFloat32(positions[v * _format]);
                debug.writeFloat32(positions[v * _format + 1]);
            }
        }
    }

    SkeletonRenderer& _r;
    engine::renderer::CustomAssembler& _assembler;
    engine::middleware::SegmentWriter _writer;
    const int _format;
    const size_t _vertexBytes;
    const engine::Mat4* _world;
    // Borrowed from the display's delegate for this one render call; null means the vertices are
    // left unchanged.
    VertexEffect* _vertexEffect = nullptr;
};

SkeletonRenderer::SkeletonRenderer() = default;

SkeletonRenderer::SkeletonRenderer(Skeleton* skeleton, bool ownsSkeleton, bool ownsSkeletonData, bool ownsAtlas) {
    initWithSkeleton(skeleton, ownsSkeleton, ownsSkeletonData, ownsAtlas);
}

SkeletonRenderer::SkeletonRenderer(SkeletonData* skeletonData, bool ownsSkeletonData) {
    adoptSkeletonOf(skeletonData, holdData(skeletonData, ownsSkeletonData));
}

SkeletonRenderer::SkeletonRenderer(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    initWithJsonFile(skeletonDataFile, atlas, scale);
}

SkeletonRenderer::SkeletonRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale) {
    initWithJsonFile(skeletonDataFile, atlasFile, scale);
}

SkeletonRenderer::~SkeletonRenderer() {
    dropRetained(_effectDelegate);
    // The skeleton goes before its data, the data with the atlas and loader
    // it was read with; a uuid's entry gets its reference back.
    dropRetained(_skeletonKeeper);
    dropRetained(_dataKeeper);
    delete _clipper;
    _clipper = nullptr;
    delete _debugBuffer;
    // Nulled because stopSchedule below would otherwise reset and fill the deleted buffer.
    _debugBuffer = nullptr;
    dropRetained(_attachUtil);
    _node.clear();
    // Parts of a derived class are already gone by now, so this class's version is named outright.
    SkeletonRenderer::stopSchedule();
}

// Takes over the reference in dataKeeper, so callers pass one that is already retained; it is
// given back when the skeleton is replaced or the display ends.
void SkeletonRenderer::adoptSkeletonOf(SkeletonData* data, engine::Ref* dataKeeper) {
    // Null data makes no skeleton: the display then does nothing. Whoever
    // shares the skeleton holds its data as well.
    Skeleton* skeleton = data != nullptr ? new Skeleton(data) : nullptr;
    replaceSkeleton(skeleton, skeleton != nullptr ? keepObject(skeleton) : nullptr, dataKeeper, true);
}

// Takes over one reference on each keeper. The new ones are in place before the old ones are
// released, so giving the display the same skeleton or data again does not bring a count to zero
// in between.
void SkeletonRenderer::replaceSkeleton(Skeleton* skeleton, engine::Ref* skeletonKeeper, engine::Ref* dataKeeper,
                                       bool ownsSkeleton) {
    engine::Ref* oldSkeleton = _skeletonKeeper;
    engine::Ref* oldData = _dataKeeper;
    _skeleton = skeleton;
    _skeletonKeeper = skeletonKeeper;
    _dataKeeper = dataKeeper;
    _ownsSkeleton = ownsSkeleton;
    // Cleared whichever way the skeleton came in; initWithUUID therefore sets it only after this
    // has returned.
    _uuid.clear();
    // The earlier state may still be delivering events: it lets go of its
    // animations' data first.
    initialize();
    if (oldSkeleton != nullptr) oldSkeleton->release();
    if (oldData != nullptr) oldData->release();
}

// The ownership flags count only for a skeleton that has no keeper yet. When one is found, the
// display just retains it, and holds the data only if that has a keeper of its own. A null
// skeleton leaves both keepers null.
void SkeletonRenderer::initWithSkeleton(Skeleton* skeleton, bool ownsSkeleton, bool ownsSkeletonData, bool) {
    engine::Ref* skeletonKeeper = nullptr;
    engine::Ref* dataKeeper = nullptr;
    if (skeleton != nullptr) {
        holdKeeper(&skeletonKeeper, keeperOf(skeleton));
        // Someone else's skeleton, with its data, stays theirs.
        const bool shared = skeletonKeeper != nullptr;
        dataKeeper = holdData(skeleton->getData(), ownsSkeletonData && !shared);
        ownsSkeleton = ownsSkeleton && !shared;
        // Only reached with skeletonKeeper still null, so no reference is overwritten.
        if (ownsSkeleton) skeletonKeeper = keepObject(skeleton);
    }
    replaceSkeleton(skeleton, skeletonKeeper, dataKeeper, ownsSkeleton);
}

// For an unknown uuid no reference is taken: the display ends up without a skeleton and with an
// empty _uuid.
void SkeletonRenderer::initWithUUID(const std::string& uuid) {
    // Taken before the earlier skeleton lets go: it may be the last holder.
    SkeletonData* data = SkeletonDataMgr::getInstance()->acquireData(uuid);
    // That reference is the display's hold on the entry.
    adoptSkeletonOf(data, data != nullptr ? keeperOf(data) : nullptr);
    // Only a reference taken is given back.
    if (data != nullptr) _uuid = uuid;
}

// Reads the data with the given Reader, SkeletonJson or SkeletonBinary, and bundles it with its
// loader in one keeper. The atlas joins them only when ownsAtlas is set. If the read gives null,
// the keeper is still made and held, so the loader and an owned atlas are freed with it.
template <typename Reader>
void SkeletonRenderer::initWithFile(const std::string& skeletonDataFile, Atlas* atlas, bool ownsAtlas, float scale) {
    auto* loader = new EngineAtlasAttachmentLoader(atlas);
    Reader reader(loader);
    reader.setScale(scale);
    SkeletonData* data = reader.readSkeletonDataFile(skeletonDataFile.c_str());
    // The data goes with the loader and the atlas it was read with.
    adoptSkeletonOf(data, new SkeletonDataInfo(data, ownsAtlas ? atlas : nullptr, loader, {}));
}

void SkeletonRenderer::initWithJsonFile(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    // The false leaves the atlas with the caller, who must keep it alive as long as the data,
    // whose attachments refer to its regions.
    initWithFile<SkeletonJson>(skeletonDataFile, atlas, false, scale);
}

void SkeletonRenderer::initWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                        float scale) {
    initWithFile<SkeletonJson>(skeletonDataFile, readAtlasFile(atlasFile), true, scale);
}

void SkeletonRenderer::initWithBinaryFile(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    initWithFile<SkeletonBinary>(skeletonDataFile, atlas, false, scale);
}

void SkeletonRenderer::initWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                          float scale) {
    initWithFile<SkeletonBinary>(skeletonDataFile, readAtlasFile(atlasFile), true, scale);
}

// Runs for every replaced skeleton, and without one as well; the clipper is made once and reused.
// World transforms are computed right after the setup pose because drawing reads the bones' world
// values and render does not compute them.
void SkeletonRenderer::initialize() {
    if (_clipper == nullptr) _clipper = new SkeletonClipping();
    if (_skeleton != nullptr) {
        _skeleton->setToSetupPose();
        _skeleton->updateWorldTransform();
    }
    beginSchedule();
}

void SkeletonRenderer::beginSchedule() { engine::middleware::MiddlewareManager::getInstance()->addMiddleware(this); }

void SkeletonRenderer::stopSchedule() {
    // Without a manager there is nothing to leave.
    if (auto* manager = engine::middleware::MiddlewareManager::peekInstance()) manager->removeMiddleware(this);
    if (_debugBuffer != nullptr) {
        // Zeroed over its whole capacity so that the array given out by getDebugData shows no
        // records of the last frame; 0 is also the mark that ends the list.
        _debugBuffer->reset();
        std::fill(_debugBuffer->getBuffer(), _debugBuffer->getBuffer() + _debugBuffer->getCapacity(), 0);
    }
}

void SkeletonRenderer::update(float) {}

void SkeletonRenderer::render(float) {
    using engine::middleware::MiddlewareManager;
    engine::renderer::NodeProxy* nodeProxy = _node.getNodeProxy();
    if (nodeProxy == nullptr || !nodeProxy->isValid() || _node.getEffect() == nullptr) return;
    engine::renderer::CustomAssembler* assembler = _node.getAssembler();
    if (assembler == nullptr) return;
    // Reset before the skeleton is looked at, so a display with no skeleton or a transparent one
    // does not keep showing the segments of an earlier frame.
    assembler->reset();
    // A batched display moves its vertices into world space itself, in the drawer's append, so the
    // model matrix must not be applied a second time.
    assembler->setUseModel(!_batchEnabled);
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    if (_skeleton == nullptr || !manager->isRendering()) return;
    // The node's opacity replaces the stored alpha on each drawn frame: 51 gives 0.2. It has to be
    // set before drawing, as slotColors multiplies by it.
    _nodeColor.a = static_cast<float>(nodeProxy->getEffectiveOpacity()) / 255.0f;
    if (_skeleton->getColor().a == 0) return;

    const bool debug = _debugSlotsEnabled || _debugMeshEnabled || _debugBonesEnabled;
    if (debug) {
        if (_debugBuffer == nullptr) {
            _debugBuffer = new engine::middleware::IOTypedArray(se::Object::TypedArrayType::FLOAT32, kDebugBufferBytes);
        }
        // Starts this frame's records from the beginning and clears the overflow mark, which is
        // tested again after drawing.
        _debugBuffer->reset();
        _debugBuffer->clearOutOfRange();
    }
    // The mesh buffer's format and the drawer's _format both follow from _useTint and have to
    // agree.
    SkeletonDrawer drawer(*this, *assembler, *manager->getMeshBuffer(_useTint ? 6 : 5));
    drawer.drawSlots();
    if (_debugBonesEnabled) writeBoneRecord();
    if (_debugBuffer != nullptr) {
        // On overflow the records are dropped as a whole, so a reader does not meet one that was
        // cut off.
        if (_debugBuffer->isOutOfRange()) {
            _debugBuffer->reset();
            engine::log("Spine debug data is too large, debug buffer has no space to put in it!!!!!!!!!!");
            engine::log("You can adjust MAX_DEBUG_BUFFER_SIZE macro");
        }
        // A 0 where a record type (1, 2 or 3) would stand ends the list.
        _debugBuffer->writeFloat32(0);
    }
    // Skipped along with the drawing by the returns above, so attached nodes are not synced while
    // the skeleton's own alpha is 0.
    if (_attachUtil != nullptr) _attachUtil->syncAttachedNodes(nodeProxy, _skeleton);
}

// Record layout: type 3, the number of floats that follow, then four per bone: its origin and its
// tip. The tip is the local point (length, 0) put through the bone's world matrix. A bone of
// length 10 at (5, 5) turned by 90 degrees has A = 0 and C = 1, which puts the tip at (5, 15).
void SkeletonRenderer::writeBoneRecord() {
    Vector<Bone*>& bones = _skeleton->getBones();
    _debugBuffer->writeFloat32(3);
    _debugBuffer->writeFloat32(static_cast<float>(bones.size() * 4));
    for (size_t i = 0; i < bones.size(); ++i) {
        Bone* bone = bones[i];
        const float length = bone->getData().getLength();
        _debugBuffer->writeFloat32(bone->getWorldX());
        _debugBuffer->writeFloat32(bone->getWorldY());
        _debugBuffer->writeFloat32(bone->getWorldX() + length * bone->getA());
        _debugBuffer->writeFloat32(bone->getWorldY() + length * bone->getC());
    }
}

uint32_t SkeletonRenderer::getRenderOrder() { return _node.getRenderOrder(); }

// Bounds of the region and mesh attachments in the skeleton's own space, from the world transforms
// as last computed. Slot colours, the slot range and clipping play no part. Without a skeleton or
// any such attachment the result is an empty rectangle at the origin.
engine::Rect SkeletonRenderer::getBoundingBox() {
    if (_skeleton == nullptr) return engine::Rect(0, 0, 0, 0);
    // Shared by all displays and only ever grown, so calls have to come from one thread at a time.
    static std::vector<float> scratch(256);
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    Vector<Slot*>& slots = _skeleton->getSlots();
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot* slot = slots[i];
        Attachment* attachment = slot->getAttachment();
        if (attachment == nullptr) continue;
        size_t count = 0;
        if (typeid(*attachment) == typeid(RegionAttachment)) {
            count = 8;
            scratch.resize(std::max(scratch.size(), count));
            static_cast<RegionAttachment*>(attachment)->computeWorldVertices(slot->getBone(), scratch.data(), 0, 2);
        } else if (typeid(*attachment) == typeid(MeshAttachment)) {
            auto* mesh = static_cast<MeshAttachment*>(attachment);
            // Only the vertices the mesh has, whatever length a script set.
            count = std::min(mesh->getWorldVerticesLength(), mesh->countWorldFloats(*slot)) & ~size_t(1);
            // The mask above rounds down to whole x, y pairs: 13 becomes 12, and a single float
            // becomes 0 and is skipped.
            if (count < 1) continue;
            scratch.resize(std::max(scratch.size(), count));
            mesh->computeWorldVertices(*slot, 0, count, scratch.data(), 0, 2);
        } else {
            continue;
        }
        for (size_t k = 0; k + 1 < count; k += 2) {
            minX = std::min(minX, scratch[k]);
            minY = std::min(minY, scratch[k + 1]);
            maxX = std::max(maxX, scratch[k]);
            maxY = std::max(maxY, scratch[k + 1]);
        }
    }
    // Still at its starting value when no slot gave a point; the subtraction below would then work
    // on the FLT_MAX limits.
    if (minX == FLT_MAX) return engine::Rect(0, 0, 0, 0);
    return engine::Rect(minX, minY, maxX - minX, maxY - minY);
}

void SkeletonRenderer::updateWorldTransform() {
    if (_skeleton != nullptr) _skeleton->updateWorldTransform();
}

void SkeletonRenderer::setToSetupPose() {
    if (_skeleton != nullptr) _skeleton->setToSetupPose();
}

void SkeletonRenderer::setBonesToSetupPose() {
    if (_skeleton != nullptr) _skeleton->setBonesToSetupPose();
}

void SkeletonRenderer::setSlotsToSetupPose() {
    if (_skeleton != nullptr) _skeleton->setSlotsToSetupPose();
}

Bone* SkeletonRenderer::findBone(const std::string& boneName) const {
    return _skeleton != nullptr ? _skeleton->findBone(boneName.c_str()) : nullptr;
}

Slot* SkeletonRenderer::findSlot(const std::string& slotName) const {
    return _skeleton != nullptr ? _skeleton->findSlot(slotName.c_str()) : nullptr;
}

Attachment* SkeletonRenderer::getAttachment(const std::string& slotName, const std::string& attachmentName) const {
    return _skeleton != nullptr ? _skeleton->getAttachment(slotName.c_str(), attachmentName.c_str()) : nullptr;
}

bool SkeletonRenderer::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    // An empty name goes on as null, which clears the slot's attachment.
    return setAttachment(slotName, attachmentName.empty() ? nullptr : attachmentName.c_str());
}

bool SkeletonRenderer::setAttachment(const std::string& slotName, const char* attachmentName) {
    if (_skeleton != nullptr) _skeleton->setAttachment(slotName.c_str(), attachmentName);
    return true;
}

void SkeletonRenderer::setSkin(const std::string& skinName) { setSkin(skinName.empty() ? nullptr : skinName.c_str()); }

void SkeletonRenderer::setSkin(const char* skinName) {
    if (_skeleton == nullptr) return;
    _skeleton->setSkin(String(skinName));
    // Makes the slots take their setup attachments from the new skin; without it they could go on
    // showing those of the old one. It also undoes earlier changes to slot colours and
    // attachments.
    _skeleton->setSlotsToSetupPose();
}

void SkeletonRenderer::setVertexEffectDelegate(VertexEffectDelegate* effectDelegate) {
    engine::renderer::assignRetained(_effectDelegate, effectDelegate);
}

void SkeletonRenderer::setAttachUtil(RealTimeAttachUtil* attachUtil) {
    engine::renderer::assignRetained(_attachUtil, attachUtil);
}

// Null until a render with a debug flag on has made the buffer. The array belongs to that buffer,
// which the display deletes at its end.
se::Object* SkeletonRenderer::getDebugData() const {
    return _debugBuffer != nullptr ? _debugBuffer->getTypedArray() : nullptr;
}

} // namespace spine
