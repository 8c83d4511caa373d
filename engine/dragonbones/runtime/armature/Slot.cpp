/*
 * Drives one slot through dirty flags: setters store a value and raise a flag, and update() later
 * turns the flags into calls of the engine's hooks. A display change is served first, because
 * _updateDisplay picks the entry at _displayIndex, takes or lets go of a child armature, has
 * _updateDisplayData resolve data, texture, pivot and setup transform, and raises further flags
 * for the same pass. New display lists go through _replaceDisplayList, which keeps each listed
 * armature's _holders in step; _mayList follows those links to refuse loops and too deep nesting.
 * init() has to come first, and _onClear() undoes it before the slot is pooled.
 */
#include "engine/dragonbones/runtime/armature/Slot.h"

#include "engine/dragonbones/runtime/animation/Animation.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/TextureAtlasData.h"
#include "engine/foundation/Log.h"

#include <algorithm>

namespace dragonBones {

namespace {

// getName returns a reference, so the empty name of a slot without data has to outlive the call.
const std::string kEmpty;

// The child armatures a display list holds, each once.
void addListed(const std::vector<Slot::DisplayPair>& list, std::vector<Armature*>& out) {
    for (const Slot::DisplayPair& pair : list) {
        if (pair.second != DisplayType::Armature || pair.first == nullptr) continue;
        auto* child = static_cast<Armature*>(pair.first);
        // The search covers all of `out`, not just this list, so a caller can gather several lists
        // into one vector, as _mayList does for a whole level.
        if (std::find(out.begin(), out.end(), child) == out.end()) out.push_back(child);
    }
}

bool lists(const std::vector<Slot::DisplayPair>& list, const Armature* child) {
    return std::any_of(list.begin(), list.end(), [child](const Slot::DisplayPair& pair) {
        return pair.second == DisplayType::Armature && pair.first == child;
    });
}

} // namespace

// Clears first, so null data leaves an empty set that is not dirty. Otherwise the offsets start at
// zero and the set is marked dirty, which gets the mesh laid out once even if nothing ever deforms
// it.
void DeformVertices::init(const VerticesData* data, Armature* armature) {
    clear();
    verticesData = data;
    if (data == nullptr) return;
    vertices.assign(data->getDeformCount(), 0.0f);
    if (data->weight != nullptr) {
        for (const BoneData* boneData : data->weight->bones) {
            // A bone that cannot be found still takes its place as null; skipping it would shift
            // the later bones away from their index in the weight data.
            bones.push_back(armature != nullptr && boneData != nullptr ? armature->getBone(boneData->name) : nullptr);
        }
    }
    verticesDirty = true;
}

bool DeformVertices::isBonesUpdate() const {
    for (const Bone* bone : bones) {
        if (bone != nullptr && bone->_childrenTransformDirty) return true;
    }
    return false;
}

// _slotData doubles as the mark that init ran, so a second call does nothing until _onClear resets
// it. The parent is looked up by name here and not again, so the armature must already have its
// bones.
void Slot::init(const SlotData* slotData, Armature* armature, void* rawDisplay, void* meshDisplay) {
    if (_slotData != nullptr || slotData == nullptr) return;
    _slotData = slotData;
    _armature = armature;
    _blendMode = slotData->blendMode;
    _zOrder = slotData->zOrder;
    if (slotData->color != nullptr) _colorTransform.copyFrom(*slotData->color);
    _rawDisplay = rawDisplay;
    _meshDisplay = meshDisplay;
    if (armature != nullptr && slotData->parent != nullptr) _parent = armature->getBone(slotData->parent->name);
    if (rawDisplay != nullptr) _initDisplay(rawDisplay, false);
    // One object may serve as both raw and mesh display; it is then set up once, and _onClear
    // disposes of it once by the same test.
    if (meshDisplay != nullptr && meshDisplay != rawDisplay) _initDisplay(meshDisplay, false);
    _displayDirty = true;
    _transformDirty = true;
    _visibleDirty = true;
    _blendModeDirty = true;
    _colorDirty = true;
}

const std::string& Slot::getName() const { return _slotData != nullptr ? _slotData->name : kEmpty; }

// An index outside the list counts as an image, so setChildArmature does not take it for an
// armature entry.
DisplayType Slot::_displayTypeAt(int index) const {
    if (index < 0 || std::size_t(index) >= _displayList.size()) return DisplayType::Image;
    return _displayList[std::size_t(index)].second;
}

// Both halves are needed: the mesh display must be the one in place, and the resolved data must be
// a mesh. Image data on the mesh display does not count.
bool Slot::_isMeshShown() const {
    return _display != nullptr && _display == _meshDisplay && _displayData != nullptr &&
           _displayData->type == DisplayType::Mesh;
}

// Resolves _displayIndex to data and derives texture, bounding box, deform offsets, pivot and
// origin from it. A replacement in _displayDatas wins, a null there falls back on the skin's
// entry, and an index below zero or past both lists gives null data, which empties the rest.
void Slot::_updateDisplayData() {
    const DisplayData* previousData = _displayData;
    const TextureData* previousTexture = _textureData;
    DisplayData* rawData = nullptr;
    DisplayData* data = nullptr;
    if (_displayIndex >= 0) {
        const std::size_t index = std::size_t(_displayIndex);
        if (_rawDisplayDatas != nullptr && index < _rawDisplayDatas->size()) rawData = (*_rawDisplayDatas)[index];
        data = index < _displayDatas.size() && _displayDatas[index] != nullptr ? _displayDatas[index] : rawData;
    }
    _displayData = data;
    _textureData = nullptr;
    _boundingBoxData = nullptr;
    const VerticesData* vertices = nullptr;
    if (data != nullptr) {
        switch (data->type) {
            case DisplayType::Image: _textureData = static_cast<ImageDisplayData*>(data)->texture; break;
            case DisplayType::Mesh:
                _textureData = static_cast<MeshDisplayData*>(data)->texture;
                vertices = &static_cast<MeshDisplayData*>(data)->vertices;
                break;
            case DisplayType::BoundingBox:
                _boundingBoxData = static_cast<BoundingBoxDisplayData*>(data)->boundingBox;
                break;
            default: break;
        }
    }
    if (_armature != nullptr) {
        _armature->_useData(_textureData);
        if (vertices != nullptr) _armature->_useData(vertices->data);
    }
    // The offsets start again only when the vertex data differs, so resolving the same mesh once
    // more keeps the deformation it has.
    if (vertices != _deformVertices.verticesData) _deformVertices.init(vertices, _armature);

    _pivotX = 0.0f;
    _pivotY = 0.0f;
    if (data != nullptr && data->type == DisplayType::Image && _textureData != nullptr) {
        const auto* image = static_cast<const ImageDisplayData*>(data);
        const float atlasScale = _textureData->parent != nullptr ? _textureData->parent->scale : 1.0f;
        const float armatureScale = _armature != nullptr && _armature->getArmatureData() != nullptr
                                        ? _armature->getArmatureData()->scale
                                        : 1.0f;
        const float scale = atlasScale * armatureScale;
        const Rectangle* frame = _textureData->frame;
        float width = _textureData->region.width;
        float height = _textureData->region.height;
        // A frame's size is used as it stands. Only without one are the sides of a rotated region
        // swapped back: 40 by 100 in the atlas is an image of 100 by 40.
        if (frame != nullptr) {
            width = frame->width;
            height = frame->height;
        } else if (_textureData->rotated) {
            std::swap(width, height);
        }
        // The pivot is a fraction of the size, then moved by the frame's position. With pivot 0.5,
        // 0.5, a 120 by 60 frame at -10, -5 and scale 1, x is 60 - 10 = 50 and y is 30 - 5 = 25;
        // with y up, y becomes 60 - 25 = 35.
        _pivotX = image->pivot.x * width * scale;
        _pivotY = image->pivot.y * height * scale;
        if (frame != nullptr) {
            _pivotX += frame->x * scale;
            _pivotY += frame->y * scale;
        }
        // Images are laid out from their bottom row when y points up.
        if (!DragonBones::yDown) _pivotY = height * scale - _pivotY;
    }
    // Points into the data instead of copying it, so the data must stay alive for as long as it is
    // shown here.
    origin = data != nullptr ? &data->transform : nullptr;
    // The frame is redrawn only for new data or a new texture, and only on the slot's own raw or
    // mesh display; a child armature draws itself through its own slots.
    if (data != previousData || _textureData != previousTexture) {
        _transformDirty = true;
        if (_display != nullptr && (_display == _rawDisplay || _display == _meshDisplay)) _updateFrame();
    }
}

// Picks the entry at _displayIndex, or nothing when the index is out of range. _display already
// holds the new value when the hooks run, and the data is resolved last, because _updateFrame
// draws on the display then in place.
void Slot::_updateDisplay() {
    void* previousDisplay = _display;
    Armature* previousChild = _childArmature;
    DisplayType type = DisplayType::Image;
    _display = nullptr;
    if (_displayIndex >= 0 && std::size_t(_displayIndex) < _displayList.size()) {
        _display = _displayList[std::size_t(_displayIndex)].first;
        type = _displayList[std::size_t(_displayIndex)].second;
    }
    Armature* child = _display != nullptr && type == DisplayType::Armature ? static_cast<Armature*>(_display) : nullptr;
    if (_display != previousDisplay) {
        _onUpdateDisplay();
        if (previousDisplay != nullptr && _display != nullptr) {
            _replaceDisplay(previousDisplay, previousChild != nullptr);
        } else if (_display != nullptr) {
            _addDisplay();
        } else {
            _removeDisplay();
        }
        // A newly placed display carries none of the slot's state. update() tests these flags
        // after the display's, so they are applied in the same pass.
        _visibleDirty = true;
        _blendModeDirty = true;
        _colorDirty = true;
    }
    if (child != previousChild) {
        // Another slot may have taken the child in the meantime; then its _parent is no longer
        // this slot, and its link and clock must be left alone.
        if (previousChild != nullptr && previousChild->_parent == this) {
            previousChild->_parent = nullptr;
            previousChild->setClock(nullptr);
        }
        _childArmature = child;
        if (child != nullptr) {
            child->_parent = this;
            if (_armature != nullptr) child->setClock(_armature->getClock());
        }
    }
    // A display shown anew draws its current frame, even with the same data.
    if (_display != previousDisplay && _display != nullptr && (_display == _rawDisplay || _display == _meshDisplay)) {
        // Forgetting the old data makes the comparison in _updateDisplayData see any non-null data
        // as a change, which is what triggers _updateFrame.
        _displayData = nullptr;
    }
    _updateDisplayData();
    // Offsets kept from an earlier showing of the same mesh are not marked by
    // DeformVertices::init, yet the display needs its vertices laid out again.
    if (_isMeshShown()) _deformVertices.verticesDirty = true;
    _transformDirty = true;
}

// The user's offset is added to the setup transform before the matrix is built, so both act in the
// bone's space; without a setup transform the offset stands alone.
void Slot::_updateLocalTransformMatrix() {
    Transform local;
    if (origin != nullptr) local.copyFrom(*origin);
    local.add(offset);
    local.toMatrix(_localMatrix);
}

void Slot::updateTransformAndMatrix() {
    _updateLocalTransformMatrix();
    globalTransformMatrix.copyFrom(_localMatrix);
    if (_parent != nullptr) globalTransformMatrix.concat(_parent->globalTransformMatrix);
    // Only the matrix is fresh now. Code that reads the decomposed `global` has to call
    // updateGlobalTransform first, as intersectsSegment does.
    _globalDirty = true;
}

// Each flag is lowered before its work is done, so a hook that raises it again is served at the
// next update and not lost. The display has to lead: setDisplayIndex raises _displayDirty alone,
// and _updateDisplay then raises the visible, blend mode, colour and transform flags that the
// steps below use up.
void Slot::update(int cacheFrameIndex) {
    _cachedFrameIndex = cacheFrameIndex;
    if (_displayDirty) {
        _displayDirty = false;
        _updateDisplay();
    }
    if (_zOrderDirty) {
        _zOrderDirty = false;
        _updateZOrder();
    }
    if (_visibleDirty) {
        _visibleDirty = false;
        _updateVisible();
    }
    if (_blendModeDirty) {
        _blendModeDirty = false;
        _updateBlendMode();
    }
    if (_colorDirty) {
        _colorDirty = false;
        _updateColor();
    }
    if (_deformVertices.verticesData != nullptr && _isMeshShown()) {
        const bool weighted = _deformVertices.verticesData->weight != nullptr;
        // A weighted mesh depends on its bones' positions, so a moved bone calls for new vertices.
        // An unweighted one needs them only when its offsets change, and follows its parent bone
        // through the transform step below.
        if (_deformVertices.verticesDirty || (weighted && _deformVertices.isBonesUpdate())) {
            _deformVertices.verticesDirty = false;
            _updateMesh();
        }
        // A weighted mesh is placed by its bones alone.
        if (weighted) return;
    }
    // A moved parent counts as much as the slot's own flag, since the parent's matrix is part of
    // the slot's.
    if (_transformDirty || (_parent != nullptr && _parent->_childrenTransformDirty)) {
        _transformDirty = false;
        updateTransformAndMatrix();
        _updateTransform();
    }
}

void Slot::invalidUpdate() {
    _displayDirty = true;
    _transformDirty = true;
}

// Brings the point into the slot's space instead of moving the box. For a slot merely shifted by
// 100, 0, the point 110, 5 is tested as 10, 5. It uses the matrix left by the last transform
// update, so changes still waiting for update() do not count.
bool Slot::containsPoint(float x, float y) {
    if (_boundingBoxData == nullptr) return false;
    Matrix inverse = globalTransformMatrix;
    inverse.invert();
    Point local;
    inverse.transformPoint(x, y, local);
    return _boundingBoxData->containsPoint(local.x, local.y);
}

// Tests in the slot's space like containsPoint, then converts what was asked for. The box's result
// is handed on unchanged; 0 means no hit, and the outputs are then not converted.
int Slot::intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA,
                            Point* intersectionPointB, Point* normalRadians) {
    if (_boundingBoxData == nullptr) return 0;
    Matrix inverse = globalTransformMatrix;
    inverse.invert();
    Point a;
    Point b;
    inverse.transformPoint(xA, yA, a);
    inverse.transformPoint(xB, yB, b);
    const int result =
        _boundingBoxData->intersectsSegment(a.x, a.y, b.x, b.y, intersectionPointA, intersectionPointB, normalRadians);
    if (result == 0) return 0;
    // Back into the armature's space.
    if (intersectionPointA != nullptr) {
        globalTransformMatrix.transformPoint(intersectionPointA->x, intersectionPointA->y, *intersectionPointA);
    }
    if (intersectionPointB != nullptr) {
        globalTransformMatrix.transformPoint(intersectionPointB->x, intersectionPointB->y, *intersectionPointB);
    }
    // The normals are angles, not points, so they are turned by the slot's rotation. That comes
    // from `global`, which may be behind the matrix and is brought up to date first.
    if (normalRadians != nullptr) {
        updateGlobalTransform();
        normalRadians->x = Transform::normalizeRadian(normalRadians->x + global.rotation);
        normalRadians->y = Transform::normalizeRadian(normalRadians->y + global.rotation);
    }
    return result;
}

// Compares and keeps the address, not the contents: the vector must outlive its use here, and
// passing the same one again after editing it has no effect. A different vector drops the
// replacements made so far, with a null for each entry so that the skin's data shows through.
void Slot::setRawDisplayDatas(const std::vector<DisplayData*>* value) {
    if (_rawDisplayDatas == value) return;
    _rawDisplayDatas = value;
    _displayDatas.clear();
    if (value != nullptr) _displayDatas.assign(value->size(), nullptr);
    if (value != nullptr && _armature != nullptr) {
        for (DisplayData* display : *value) _armature->_useData(display);
    }
    _displayDirty = true;
}

// A negative index means the one shown, or 0 when nothing is. Growing fills the gap with nulls
// that fall back on the skin: index 3 in a list of two makes four entries, and entry 2 stays the
// skin's. A null `value` likewise brings back the skin's entry.
void Slot::replaceDisplayData(DisplayData* value, int index) {
    if (index < 0) index = _displayIndex >= 0 ? _displayIndex : 0;
    const std::size_t place = std::size_t(index);
    if (_displayDatas.size() <= place) _displayDatas.resize(place + 1, nullptr);
    _displayDatas[place] = value;
    if (_armature != nullptr) _armature->_useData(value);
    if (index == _displayIndex) _displayDirty = true;
}

// Adds the levels above the slot's armature to those below the child and compares the sum with the
// limit. A child that is already listed passes at once, since it adds no new link.
bool Slot::_mayList(Armature* child) const {
    if (child == nullptr || _armature == nullptr || lists(_displayList, child)) return true;
    // Levels of armatures above this slot's, through every slot that lists
    // one (hidden entries count: a display index can show them any time).
    std::vector<Armature*> level{_armature};
    // Starts at -1 because the first level visited is the slot's own armature. For a top-level
    // armature it ends at 0, and a child without children then gives 0 + 1 + 0 = 1 level.
    int above = -1;
    // The walk stops once the limit is passed; the second loop is then skipped and the child
    // refused. Past that point a loop need not be found to be kept out.
    while (!level.empty() && above <= kMaxChildArmatureDepth) {
        if (std::find(level.begin(), level.end(), child) != level.end()) {
            engine::log("DragonBones: slot \"%s\" cannot show armature \"%s\": it holds the slot", getName().c_str(),
                        child->getName().c_str());
            return false;
        }
        std::vector<Armature*> next;
        for (const Armature* armature : level) {
            for (const Slot* holder : armature->_holders) {
                Armature* upper = holder->getArmature();
                // Repeats are dropped within one level only. An armature reached by a short and a
                // long route appears on both levels, so the longest route decides the depth.
                if (upper != nullptr && std::find(next.begin(), next.end(), upper) == next.end()) next.push_back(upper);
            }
        }
        level.swap(next);
        ++above;
    }
    // Levels below the child.
    level.assign(1, child);
    int below = 0;
    while (above + 1 + below <= kMaxChildArmatureDepth) {
        std::vector<Armature*> next;
        for (const Armature* armature : level) {
            for (const Slot* slot : armature->getSlots()) addListed(slot->_displayList, next);
        }
        // No armature on this level lists another, so the child's deepest level is reached within
        // the limit. At a sum of 64 this still passes; one more level ends the loop and is
        // refused.
        if (next.empty()) return true;
        level.swap(next);
        ++below;
    }
    engine::log("DragonBones: slot \"%s\" cannot show armature \"%s\": child armatures would nest deeper than %d",
                getName().c_str(), child->getName().c_str(), kMaxChildArmatureDepth);
    return false;
}

// Does no checking, so callers ask _mayList before they add an armature. The list comes by value
// because setDisplayList may be handed this slot's own list. This slot leaves the _holders of all
// old children before joining those of the new ones, so a child in both lists names it once.
void Slot::_replaceDisplayList(std::vector<DisplayPair> value) {
    std::vector<Armature*> listed;
    addListed(_displayList, listed);
    for (Armature* child : listed) {
        auto& holders = child->_holders;
        holders.erase(std::remove(holders.begin(), holders.end(), this), holders.end());
    }
    _displayList = std::move(value);
    listed.clear();
    addListed(_displayList, listed);
    for (Armature* child : listed) child->_holders.push_back(this);
    // A child no longer listed is let go now: nothing would forget it here
    // once it goes back to its pool.
    if (_childArmature != nullptr && !lists(_displayList, _childArmature)) {
        if (_childArmature->_parent == this) {
            _childArmature->_parent = nullptr;
            _childArmature->setClock(nullptr);
        }
        _childArmature = nullptr;
    }
    _displayDirty = true;
}

bool Slot::setDisplayList(const std::vector<DisplayPair>& value) {
    std::vector<Armature*> listed;
    addListed(value, listed);
    // All children are checked before the list is touched, so a refusal halfway leaves the old
    // list whole.
    for (Armature* child : listed) {
        if (!_mayList(child)) return false;
    }
    _replaceDisplayList(value);
    return true;
}

// Entries are set to null, not erased, so the other displays keep their indices. _display is
// dropped as well, or the next _updateDisplay would hand the departed armature to a hook as the
// previous display.
void Slot::_forgetChildArmature(const Armature* child) {
    for (DisplayPair& pair : _displayList) {
        if (pair.first == child) pair.first = nullptr;
    }
    if (_childArmature == child) _childArmature = nullptr;
    if (_display == child) _display = nullptr;
    _displayDirty = true;
}

// Any value is stored; the range is judged when the display is resolved, so an index may be set
// before the list that makes it valid.
void Slot::setDisplayIndex(int value) {
    if (_displayIndex == value) return;
    _displayIndex = value;
    _displayDirty = true;
}

void Slot::setChildArmature(Armature* value) {
    if (_childArmature == value) return;
    std::vector<DisplayPair> list = _displayList;
    if (value == nullptr) {
        // Null empties the shown entry only if it is an armature; an image or mesh in that place
        // stays.
        if (_displayIndex >= 0 && std::size_t(_displayIndex) < list.size() &&
            _displayTypeAt(_displayIndex) == DisplayType::Armature) {
            list[std::size_t(_displayIndex)] = DisplayPair(nullptr, DisplayType::Armature);
        }
        _replaceDisplayList(std::move(list));
        return;
    }
    // An armature already in the list is shown by moving the index to it. The list is unchanged,
    // so _mayList need not be asked.
    for (std::size_t i = 0; i < _displayList.size(); ++i) {
        if (_displayList[i].first == value) {
            _displayIndex = int(i);
            _displayDirty = true;
            return;
        }
    }
    if (!_mayList(value)) return;
    // With nothing shown, the armature goes to index 0. It overwrites the entry there, and a list
    // that is too short grows with null entries.
    const int index = _displayIndex >= 0 ? _displayIndex : 0;
    if (list.size() <= std::size_t(index)) list.resize(std::size_t(index) + 1);
    list[std::size_t(index)] = DisplayPair(value, DisplayType::Armature);
    _replaceDisplayList(std::move(list));
    _displayIndex = index;
}

void Slot::setVisible(bool value) {
    if (_visible == value) return;
    _visible = value;
    _visibleDirty = true;
}

void Slot::_setZorder(int value) {
    if (_zOrder == value) return;
    _zOrder = value;
    _zOrderDirty = true;
}

// Returns whether anything changed. The comparison is exact, and an equal colour raises no flag,
// so setting the same colour repeatedly costs no hook call.
bool Slot::_setColor(const ColorTransform& value) {
    const ColorTransform& c = _colorTransform;
    if (c.alphaMultiplier == value.alphaMultiplier && c.redMultiplier == value.redMultiplier &&
        c.greenMultiplier == value.greenMultiplier && c.blueMultiplier == value.blueMultiplier &&
        c.alphaOffset == value.alphaOffset && c.redOffset == value.redOffset && c.greenOffset == value.greenOffset &&
        c.blueOffset == value.blueOffset) {
        return false;
    }
    _colorTransform.copyFrom(value);
    _colorDirty = true;
    return true;
}

void Slot::_onClear() {
    // Child armatures listed here go with the slot.
    std::vector<Armature*> children;
    // Gathered before the list is emptied, which would lose them. Emptying it first takes this
    // slot out of their _holders, so none of them names it any more when dispose() runs.
    addListed(_displayList, children);
    _replaceDisplayList({});
    for (Armature* child : children) {
        if (child->_parent == this) child->_parent = nullptr;
        child->dispose();
    }
    // The displays were set up only if init ran, which _slotData shows. The hooks have to run
    // before the resets below, while the slot's fields and its armature are still set.
    if (_slotData != nullptr) {
        if (_rawDisplay != nullptr) _disposeDisplay(_rawDisplay, true);
        if (_meshDisplay != nullptr && _meshDisplay != _rawDisplay) _disposeDisplay(_meshDisplay, true);
    }
    TransformObject::_onClear();
    displayController.clear();
    _zOrder = 0;
    _displayDirty = false;
    _zOrderDirty = false;
    _visibleDirty = false;
    _blendModeDirty = false;
    _colorDirty = false;
    _transformDirty = false;
    _visible = true;
    _blendMode = BlendMode::Normal;
    _displayIndex = -1;
    _animationDisplayIndex = -1;
    _cachedFrameIndex = -1;
    _pivotX = 0.0f;
    _pivotY = 0.0f;
    _localMatrix.identity();
    _colorTransform.identity();
    _deformVertices.clear();
    _displayDatas.clear();
    _displayList.clear();
    _rawDisplayDatas = nullptr;
    _slotData = nullptr;
    _displayData = nullptr;
    _textureData = nullptr;
    _boundingBoxData = nullptr;
    _rawDisplay = nullptr;
    _meshDisplay = nullptr;
    _display = nullptr;
    _childArmature = nullptr;
    _parent = nullptr;
}

} // namespace dragonBones
