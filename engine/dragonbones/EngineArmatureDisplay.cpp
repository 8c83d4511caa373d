/*
 * Turns an armature's current pose into vertices, vertex colours and draw segments, once per
 * render. dbInit hands over the armature; dbRender then resets the node's assembler and, for a
 * root armature, lets a Drawer walk the slots and descend into child armatures, so a child is
 * drawn by its root's walk. Ownership runs one way: the display keeps a plain pointer to the
 * armature, while the armature's hold on the display is a counted reference given back in dbClear.
 * Teardown code therefore clears its own pointers and flags before calling out.
 */
#include "engine/dragonbones/EngineArmatureDisplay.h"

#include "engine/dragonbones/AttachUtil.h"
#include "engine/dragonbones/DrawSegments.h"
#include "engine/dragonbones/EngineSlot.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/foundation/Log.h"
#include "engine/middleware/IOTypedArray.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/SegmentWriter.h"
#include "engine/middleware/Texture2D.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/Retained.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <algorithm>
#include <cstring>

namespace dragonBones {

namespace {

// 102,400 floats of bone lines.
constexpr std::size_t kDebugBufferBytes = 409600;

} // namespace

// One render's walk over the armature tree: appends each drawn slot to the
// shared mesh buffer and describes the segments to the node's assembler.
class EngineArmatureDisplay::Drawer {
public:
    // Needs a bound node proxy, which dbRender checks first. The node's opacity goes from 0..255
    // to 0..1 here, so drawSlot can multiply it with a slot's alpha byte directly.
    Drawer(EngineArmatureDisplay& display, engine::renderer::CustomAssembler& assembler,
           engine::middleware::MeshBuffer& mesh)
        : _d(display), _assembler(assembler), _writer(assembler, mesh),
          _nodeOpacity(static_cast<float>(display._node.getNodeProxy()->getEffectiveOpacity()) / 255.0f) {
        // With batching on, vertices are moved to world space on the CPU, to match
        // setUseModel(!_batch) in dbRender. Without it _world stays null and the vertices keep the
        // slot's own matrix.
        if (display._batch && display._node.getNodeProxy()->getWorldMatrix() != nullptr) {
            _world = display._node.getNodeProxy()->getWorldMatrix();
        }
    }

    // The root starts at opacity 1 because the node's share is applied in drawSlot. The writer is
    // closed after the whole tree, since a slot in a child armature can still extend the current
    // segment.
    void draw(Armature& armature) {
        traverse(armature, 1.0f);
        _writer.close();
    }

private:
    // Depth-first in slot order, so a child armature's slots land exactly where their parent slot
    // sits in the drawing order. An invisible slot skips its whole child armature too.
    void traverse(Armature& armature, float parentOpacity) {
        for (Slot* runtimeSlot : armature.getSlots()) {
            auto* slot = static_cast<EngineSlot*>(runtimeSlot);
            if (!slot->getVisible()) continue;
            slot->updateWorldMatrix();
            if (Armature* child = slot->getChildArmature()) {
                // Opacity is carried down as a fraction: a slot alpha of 128 under a parent at 1.0
                // passes on 128 / 255, about 0.5, and a second such level about 0.25. Only alpha
                // is inherited; the parent slot's red, green and blue are not.
                traverse(*child, slot->getColor().a * parentOpacity / 255.0f);
                continue;
            }
            drawSlot(*slot, parentOpacity);
        }
    }

    void drawSlot(EngineSlot& slot, float parentOpacity) {
        engine::middleware::Texture2D* texture = slot.getTexture();
        // A texture the scripts have not uploaded yet has no GL name to batch by.
        if (texture == nullptr || texture->getNativeTexture() == nullptr) return;
        const auto textureName = static_cast<int64_t>(texture->getNativeTexture()->getHandle());
        const auto vertexCount = static_cast<std::size_t>(slot.getVertexCount());
        const auto indexCount = static_cast<std::size_t>(slot.getIndexCount());
        // Room is reserved before the segment is chosen and the cursor is read, because reserving
        // may move the writing position; the result tells segmentFor so.
        const bool moved = _writer.reserve(vertexCount, indexCount);
        const int blendMode = slot.getBlendMode();
        _writer.segmentFor(textureName, blendMode, moved, [&](std::size_t index) {
            setUpSegmentEffect(_assembler, index, *_d._node.getEffect(), texture->getNativeTexture(), blendMode,
                               _d._premultipliedAlpha, _d._batch, _d._blendDirty);
        });

        const engine::Color4B& color = slot.getColor();
        // Stays on the 0..255 scale, as the slot's alpha is a byte and the other two factors are
        // fractions. The alpha of _nodeColor takes no part.
        const float alpha = _nodeOpacity * color.a * parentOpacity;
        const engine::Color4F& node = _d._nodeColor;
        // Premultiplying divides last, so a full channel of a half-alpha slot stays exact.
        const float divisor = _d._premultipliedAlpha ? 255.0f : 1.0f;
        // For node colour 1, slot red 255 and alpha 128, the premultiplied red is 255 * 128 / 255
        // = 128; without premultiplying it is 255 * 1 / 1 = 255.
        const float factor = _d._premultipliedAlpha ? alpha : 1.0f;
        const uint8_t r = colorByte(node.r * color.r * factor / divisor);
        const uint8_t g = colorByte(node.g * color.g * factor / divisor);
        const uint8_t b = colorByte(node.b * color.b * factor / divisor);
        const uint8_t a = colorByte(alpha);

        engine::Mat4 batched;
        const engine::Mat4* matrix = &slot.getWorldMatrix();
        if (_world != nullptr) {
            // The slot's matrix applies first and the node's world matrix second; swapping the
            // operands would misplace slots under a rotated or scaled node.
            engine::Mat4::multiply(*_world, slot.getWorldMatrix(), &batched);
            matrix = &batched;
        }
        // Fills the slot's own vertex array, which the copy below reads, so it has to come first.
        // The append follows the copy because it accounts for vertices already in the buffer.
        slot.writeWorldVertices(*matrix, engine::Color4B(r, g, b, a));
        std::memcpy(_writer.vertexCursor(), slot.getWorldVertices(), vertexCount * sizeof(SlotVertex));
        _writer.append(vertexCount, indexCount, slot.getIndices());
    }

    EngineArmatureDisplay& _d;
    engine::renderer::CustomAssembler& _assembler;
    engine::middleware::SegmentWriter _writer;
    const float _nodeOpacity;
    const engine::Mat4* _world = nullptr;
};

EngineArmatureDisplay* EngineArmatureDisplay::create() {
    auto* display = new EngineArmatureDisplay();
    display->autorelease();
    return display;
}

// In the usual case dbClear has already reset _armature, and what remains is to free the debug
// buffer and let go of the retained objects.
EngineArmatureDisplay::~EngineArmatureDisplay() {
    if (_armature != nullptr) {
        // Only a display whose armature the factory did not build gets here with
        // one: the armature goes back now, so it never calls this display again.
        Armature* armature = _armature;
        _armature = nullptr;
        // With the flag down, a dbClear reached through the teardown below returns early instead
        // of releasing a display that is already being destroyed.
        _heldForArmature = false;
        armature->dispose();
        // Disposing queues the armature with the runtime for a later return to the pool. It is
        // taken off that queue first, or it would be returned twice.
        if (DragonBones* runtime = armature->getDragonBones()) runtime->unbufferObject(armature);
        armature->returnToPool();
    }
    delete _debugBuffer;
    _debugBuffer = nullptr;
    engine::renderer::assignRetained(_attachUtil, nullptr);
    _node.clear();
}

// The flag limits the hold to one reference however often this is called, matching the single
// release in dbClear.
void EngineArmatureDisplay::holdForArmature() {
    if (_heldForArmature) return;
    _heldForArmature = true;
    retain();
}

void EngineArmatureDisplay::dbInit(Armature* armature) { _armature = armature; }

// The release may delete this display, so it comes last and no member is touched after it.
void EngineArmatureDisplay::dbClear() {
    _armature = nullptr;
    if (!_heldForArmature) return;
    _heldForArmature = false;
    release();
}

// The pointer is cleared before the call, so a nested dispose returns at once and later renders
// draw nothing. The counted reference is not dropped here but in dbClear; the argument is ignored.
void EngineArmatureDisplay::dispose(bool) {
    if (_armature == nullptr) return;
    Armature* armature = _armature;
    _armature = nullptr;
    armature->dispose();
}

Animation* EngineArmatureDisplay::getAnimation() const {
    return _armature != nullptr ? _armature->getAnimation() : nullptr;
}

unsigned int EngineArmatureDisplay::getRenderOrder() const { return _node.getRenderOrder(); }

bool EngineArmatureDisplay::hasDBEventListener(const std::string& type) const {
    return _listenerIDMap.find(type) != _listenerIDMap.end();
}

void EngineArmatureDisplay::dispatchDBEvent(const std::string& type, EventObject* value) {
    if (_listenerIDMap.find(type) == _listenerIDMap.end() || !_eventCallback) return;
    _eventCallback(value);
}

// Listeners are not counted: adding a type twice and removing it once leaves it without a
// listener.
void EngineArmatureDisplay::addDBEventListener(const std::string& type, const EventCallback&) {
    _listenerIDMap[type] = true;
}

void EngineArmatureDisplay::removeDBEventListener(const std::string& type, const EventCallback&) {
    _listenerIDMap.erase(type);
}

void EngineArmatureDisplay::setAttachUtil(AttachUtilBase* attachUtil) {
    engine::renderer::assignRetained(_attachUtil, attachUtil);
}

void EngineArmatureDisplay::setColor(const engine::Color4B& color) { _nodeColor = engine::Color4F(color); }

se::Object* EngineArmatureDisplay::getDebugData() const {
    return _debugBuffer != nullptr ? _debugBuffer->getTypedArray() : nullptr;
}

EngineArmatureDisplay* EngineArmatureDisplay::getRootDisplay() {
    if (_armature == nullptr) return this;
    Armature* armature = _armature;
    // Climbs from armature to parent slot to that slot's armature, and stops at an armature
    // without a parent slot or at a slot that belongs to no armature.
    while (armature->getParent() != nullptr && armature->getParent()->getArmature() != nullptr) {
        armature = armature->getParent()->getArmature();
    }
    if (armature == _armature) return this;
    // The factory makes every armature's proxy a display of this class.
    auto* root = dynamic_cast<EngineArmatureDisplay*>(armature->getProxy());
    // IArmatureProxy is a virtual base, so the cast to this class has to be dynamic; a static one
    // would not compile.
    return root != nullptr ? root : this;
}

engine::Vec2 EngineArmatureDisplay::convertToRootSpace(const engine::Vec2& pos) const {
    if (_armature == nullptr || _armature->getParent() == nullptr) return pos;
    auto* slot = static_cast<EngineSlot*>(_armature->getParent());
    slot->updateWorldMatrix();
    const float* m = slot->getWorldMatrix().m;
    // Applies the column-major matrix as a 2D transform: with scale 2 and translation (10, 5), the
    // point (3, 4) becomes (16, 13).
    return engine::Vec2(m[0] * pos.x + m[4] * pos.y + m[12], m[1] * pos.x + m[5] * pos.y + m[13]);
}

void EngineArmatureDisplay::dbRender() {
    using engine::middleware::MiddlewareManager;
    if (_node.getNodeProxy() == nullptr || _node.getEffect() == nullptr) return;
    engine::renderer::CustomAssembler* assembler = _node.getAssembler();
    if (assembler == nullptr) return;
    // Reset comes before the return below, so a disposed or child armature does not keep showing
    // the segments of an earlier render.
    assembler->reset();
    assembler->setUseModel(!_batch);
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    // Child armatures stop here because their root draws them, and outside the manager's render
    // pass nothing may be added to the shared buffer.
    if (_armature == nullptr || _armature->getParent() != nullptr || !manager->isRendering()) return;

    Drawer drawer(*this, *assembler, *manager->getMeshBuffer(5));
    drawer.draw(*_armature);
    // Cleared only after a full walk; the early returns above leave the request standing for the
    // next render.
    _blendDirty = false;

    // Runs after the walk, which has refreshed the visible slots' matrices. A null or different
    // kind of attach util fails the cast and is skipped.
    if (auto* attach = dynamic_cast<RealTimeAttachUtil*>(_attachUtil)) attach->placeAttachedNodes(_node.getNodeProxy());
    if (_debugBones) writeDebugBones();
}

void EngineArmatureDisplay::writeDebugBones() {
    if (_debugBuffer == nullptr) {
        _debugBuffer = new engine::middleware::IOTypedArray(se::Object::TypedArrayType::FLOAT32, kDebugBufferBytes);
    }
    _debugBuffer->reset();
    // Drops the overflow mark of an earlier render, which would otherwise blank this one's list as
    // well.
    _debugBuffer->clearOutOfRange();
    const std::vector<Bone*>& bones = _armature->getBones();
    // The count is in floats, not bones: 3 bones give 12. With this leading float, 25,599 bones
    // still fit, using 102,397 of the 102,400 floats.
    _debugBuffer->writeFloat32(static_cast<float>(bones.size() * 4));
    for (Bone* bone : bones) {
        const Matrix& matrix = *bone->getGlobalTransformMatrix();
        // The minimum of 5 keeps very short bones visible: a zero-length, unrotated and unscaled
        // bone at (10, 20) is drawn to (15, 20).
        const float length = std::max(bone->getBoneData()->length, 5.0f);
        _debugBuffer->writeFloat32(matrix.tx);
        _debugBuffer->writeFloat32(matrix.ty);
        _debugBuffer->writeFloat32(matrix.tx + matrix.a * length);
        _debugBuffer->writeFloat32(matrix.ty + matrix.b * length);
    }
    if (_debugBuffer->isOutOfRange()) {
        // Scripts read no bones rather than a cut list.
        if (_debugBuffer->getCapacity() >= sizeof(float)) {
            const float none = 0;
            std::memcpy(_debugBuffer->getBuffer(), &none, sizeof(none));
        }
        engine::log("Dragonbones debug data is too large,debug buffer has no space to put in it!!!!!!!!!!");
        engine::log("You can adjust MAX_DEBUG_BUFFER_SIZE in MiddlewareMacro");
    }
}

} // namespace dragonBones
