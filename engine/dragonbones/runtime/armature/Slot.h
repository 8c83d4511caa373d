#pragma once

#include "engine/dragonbones/runtime/armature/TransformObject.h"
#include "engine/dragonbones/runtime/core/Constants.h"
#include "engine/dragonbones/runtime/geom/ColorTransform.h"
#include "engine/dragonbones/runtime/geom/Point.h"

#include <string>
#include <utility>
#include <vector>

namespace dragonBones {

class Armature;
class Bone;
class BoundingBoxData;
class DisplayData;
class SlotData;
class TextureData;
class VerticesData;

// The deform offsets of the mesh a slot shows: one float per value of the
// mesh's vertex record (2 per vertex, or 2 per vertex-bone pair).
class DeformVertices {
public:
    bool verticesDirty = false;
    std::vector<float> vertices;
    // One entry per weight bone (null for a bone the armature lacks).
    std::vector<Bone*> bones;
    const VerticesData* verticesData = nullptr;

    void init(const VerticesData* data, Armature* armature);
    // Whether a weight bone moved in this update.
    bool isBonesUpdate() const;
    void clear() {
        verticesDirty = false;
        vertices.clear();
        bones.clear();
        verticesData = nullptr;
    }
};

// One slot: shows one display of its list (an image, a mesh, a child
// armature or nothing) on its bone, with colour, blend mode, z-order and
// deform offsets. The engine's slot class fills the hooks; the update calls
// them for what changed.
class Slot : public TransformObject {
public:
    // A display of the list: the engine's display object or a child armature.
    using DisplayPair = std::pair<void*, DisplayType>;
    // Child armatures nest at most this many levels below a top-level one;
    // every walk through them (update, draw, clean-up) recurses that deep.
    static constexpr int kMaxChildArmatureDepth = 64;

    // A state of this name or group controls the slot's display timelines; "" any.
    std::string displayController;
    int _zOrder = 0;

    // Ignored when the slot already has data.
    void init(const SlotData* slotData, Armature* armature, void* rawDisplay, void* meshDisplay);
    // Runs the hooks for what changed.
    void update(int cacheFrameIndex);
    void updateTransformAndMatrix();
    // Display and transform are updated at the next update.
    void invalidUpdate();
    // Hit tests in the armature's space, on the shown display's bounding box.
    bool containsPoint(float x, float y);
    int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                          Point* intersectionPointB = nullptr, Point* normalRadians = nullptr);

    // The displays of the skin; replaced entries of replaceDisplayData win.
    void setRawDisplayDatas(const std::vector<DisplayData*>* value);
    const std::vector<DisplayData*>* getRawDisplayDatas() const { return _rawDisplayDatas; }
    // Puts `value` at `index` of the slot's display data (growing the list).
    void replaceDisplayData(DisplayData* value, int index = -1);
    // Refused (false, a report, nothing changed) when it would list an
    // armature that holds this slot, or nest child armatures too deep.
    bool setDisplayList(const std::vector<DisplayPair>& value);
    const std::vector<DisplayPair>& getDisplayList() const { return _displayList; }
    int getDisplayIndex() const { return _displayIndex; }
    // Out of range or -1 shows nothing.
    void setDisplayIndex(int value);
    void* getDisplay() const { return _display; }
    Armature* getChildArmature() const { return _childArmature; }
    // Shows `value` in place of the current display (the same one changes
    // nothing); refused as setDisplayList refuses.
    void setChildArmature(Armature* value);
    bool getVisible() const { return _visible; }
    void setVisible(bool value);
    const SlotData* getSlotData() const { return _slotData; }
    const std::string& getName() const;
    Bone* getParent() const { return _parent; }
    BoundingBoxData* getBoundingBoxData() const { return _boundingBoxData; }
    void _setZorder(int value);
    // Called by the z-order timeline and the armature's sort.
    bool _setColor(const ColorTransform& value);
    // Drops every entry of `child`, which is going back to its pool.
    void _forgetChildArmature(const Armature* child);
    const ColorTransform& getColorTransform() const { return _colorTransform; }
    int getBlendMode() const { return static_cast<int>(_blendMode); }
    TextureData* getTextureData() const { return _textureData; }
    DisplayData* getDisplayData() const { return _displayData; }
    DeformVertices* getDeformVertices() { return _deformVertices.verticesData != nullptr ? &_deformVertices : nullptr; }

    // Flags the hooks read and clear (the engine's slot reads them too).
    bool _displayDirty = false;
    bool _zOrderDirty = false;
    bool _visibleDirty = false;
    bool _blendModeDirty = false;
    bool _colorDirty = false;
    bool _transformDirty = false;
    bool _visible = true;
    BlendMode _blendMode = BlendMode::Normal;
    int _displayIndex = -1;
    // Set by a display timeline in this update.
    int _animationDisplayIndex = -1;
    int _cachedFrameIndex = -1;
    float _pivotX = 0.0f;
    float _pivotY = 0.0f;
    Matrix _localMatrix;
    ColorTransform _colorTransform;
    DeformVertices _deformVertices;
    std::vector<DisplayData*> _displayDatas;
    std::vector<DisplayPair> _displayList;
    const std::vector<DisplayData*>* _rawDisplayDatas = nullptr;
    const SlotData* _slotData = nullptr;
    DisplayData* _displayData = nullptr;
    TextureData* _textureData = nullptr;
    BoundingBoxData* _boundingBoxData = nullptr;
    void* _rawDisplay = nullptr;
    void* _meshDisplay = nullptr;
    void* _display = nullptr;
    Armature* _childArmature = nullptr;
    Bone* _parent = nullptr;

    // Hooks the engine's slot fills, in this order.
    virtual void _initDisplay(void* value, bool isRetain) = 0;
    virtual void _disposeDisplay(void* value, bool isRelease) = 0;
    virtual void _onUpdateDisplay() = 0;
    virtual void _addDisplay() = 0;
    virtual void _replaceDisplay(void* value, bool isArmatureDisplay) = 0;
    virtual void _removeDisplay() = 0;
    virtual void _updateZOrder() = 0;
    virtual void _updateFrame() = 0;
    virtual void _updateMesh() = 0;
    virtual void _updateTransform() = 0;
    virtual void _identityForTransform() = 0;
    virtual void _updateVisible() = 0;
    virtual void _updateBlendMode() = 0;
    virtual void _updateColor() = 0;

protected:
    void _onClear() override;

private:
    void _updateDisplay();
    void _updateDisplayData();
    void _updateLocalTransformMatrix();
    bool _isMeshShown() const;
    DisplayType _displayTypeAt(int index) const;
    bool _mayList(Armature* child) const;
    void _replaceDisplayList(std::vector<DisplayPair> value);
};

} // namespace dragonBones
