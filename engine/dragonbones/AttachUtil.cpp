#include "engine/dragonbones/AttachUtil.h"

#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/armature/Slot.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/renderer/flow/NodeProxy.h"

#include <map>
#include <string>

namespace dragonBones {

namespace {

const char* const kTreeName = "ATTACHED_NODE_TREE";
const char* const kNodePrefix = "ATTACHED_NODE:";

// Bone -> its node during one association.
std::map<const Bone*, engine::renderer::NodeProxy*>& scratchNodes() {
    static std::map<const Bone*, engine::renderer::NodeProxy*> nodes;
    return nodes;
}

engine::renderer::NodeProxy* scratchNodeOf(const Bone* bone) {
    const auto it = scratchNodes().find(bone);
    return it != scratchNodes().end() ? it->second : nullptr;
}

} // namespace

AttachUtilBase::AttachUtilBase() {
    _observer = BaseObject::addRecycleOrDestroyObserver([this](BaseObject* object, int) { forgetBone(object); });
}

AttachUtilBase::~AttachUtilBase() {
    BaseObject::removeRecycleOrDestroyObserver(_observer);
    releaseAttachedNodes();
}

void AttachUtilBase::forgetBone(const BaseObject* object) {
    for (Bone*& bone : _attachedBones) {
        if (bone == object) bone = nullptr;
    }
}

void AttachUtilBase::releaseAttachedNodes() {
    _attachedBones.clear();
    _boneRootNodes.clear();
    for (engine::renderer::NodeProxy* node : _attachedNodes) {
        if (node != nullptr) node->release();
    }
    _attachedNodes.clear();
    if (_attachedRootNode != nullptr) _attachedRootNode->release();
    _attachedRootNode = nullptr;
}

void AttachUtilBase::associateAttachedNode(Armature* armature, engine::renderer::NodeProxy* attachedRootNode) {
    releaseAttachedNodes();
    if (attachedRootNode == nullptr || !attachedRootNode->isValid()) return;
    engine::renderer::NodeProxy* tree = attachedRootNode->getChildByName(kTreeName);
    if (tree == nullptr || !tree->isValid()) return;
    _attachedRootNode = tree;
    tree->retain();
    tree->enableWorldMatrixUpdate(false);
    tree->switchTraverseToVisit();
    scratchNodes().clear();
    associateArmature(armature);
    scratchNodes().clear();
}

void AttachUtilBase::associateArmature(Armature* armature) {
    if (armature == nullptr) return;
    engine::renderer::NodeProxy* rootNode = _attachedRootNode;
    if (Slot* parentSlot = armature->getParent()) rootNode = scratchNodeOf(parentSlot->getParent());
    for (Bone* bone : armature->getBones()) {
        _attachedBones.push_back(bone);
        const std::string name = kNodePrefix + (bone->getBoneData() != nullptr ? bone->getBoneData()->name : "");
        engine::renderer::NodeProxy* parentNode =
            bone->getParent() != nullptr ? scratchNodeOf(bone->getParent()) : rootNode;
        engine::renderer::NodeProxy* node = nullptr;
        if (parentNode != nullptr) {
            engine::renderer::NodeProxy* child = parentNode->getChildByName(name);
            if (child != nullptr && child->isValid()) {
                child->enableWorldMatrixUpdate(false);
                child->retain();
                scratchNodes()[bone] = child;
                node = child;
            }
        }
        _attachedNodes.push_back(node);
        _boneRootNodes.push_back(rootNode);
    }
    for (Slot* slot : armature->getSlots()) {
        if (Armature* child = slot->getChildArmature()) associateArmature(child);
    }
}

bool AttachUtilBase::placeRoot(engine::renderer::NodeProxy* nodeProxy) {
    if (nodeProxy == nullptr || _attachedRootNode == nullptr) return false;
    if (!_attachedRootNode->isValid()) {
        _attachedRootNode->release();
        _attachedRootNode = nullptr;
        return false;
    }
    const engine::Mat4* world = nodeProxy->getWorldMatrix();
    if (world == nullptr) return false;
    _attachedRootNode->setWorldMatrix(*world);
    return true;
}

void AttachUtilBase::placeEntry(std::size_t i, const engine::Mat4& matrix) {
    engine::renderer::NodeProxy* node = _attachedNodes[i];
    node->enableVisit(true);
    engine::renderer::NodeProxy* rootNode = i < _boneRootNodes.size() ? _boneRootNodes[i] : nullptr;
    const engine::Mat4* rootWorld = rootNode != nullptr && rootNode->isValid() ? rootNode->getWorldMatrix() : nullptr;
    if (rootWorld == nullptr) {
        node->setWorldMatrix(matrix);
        return;
    }
    engine::Mat4 world;
    engine::Mat4::multiply(*rootWorld, matrix, &world);
    node->setWorldMatrix(world);
}

void AttachUtilBase::placeEntries(const std::function<bool(std::size_t)>& place) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < _attachedNodes.size(); ++i) {
        engine::renderer::NodeProxy* node = _attachedNodes[i];
        if (node == nullptr) continue;
        if (!node->isValid()) {
            node->release();
            _attachedNodes[i] = nullptr;
            continue;
        }
        if (place(i)) kept = i + 1;
    }
    // Trailing entries without node are cut off.
    _attachedNodes.resize(kept);
}

void RealTimeAttachUtil::placeAttachedNodes(engine::renderer::NodeProxy* nodeProxy) {
    if (!placeRoot(nodeProxy)) return;
    placeEntries([this](std::size_t i) {
        Bone* bone = _attachedBones[i];
        if (bone == nullptr) {
            // Its armature is gone: hide the node and let it go.
            _attachedNodes[i]->disableVisit();
            _attachedNodes[i]->release();
            _attachedNodes[i] = nullptr;
            return false;
        }
        placeEntry(i, boneMatrix(*bone->getGlobalTransformMatrix()));
        return true;
    });
}

void CacheModeAttachUtil::placeAttachedNodes(engine::renderer::NodeProxy* nodeProxy,
                                             const ArmatureCache::FrameData* frame) {
    if (frame == nullptr || !placeRoot(nodeProxy)) return;
    const std::vector<ArmatureCache::BoneMatrix*>& records = frame->getBones();
    placeEntries([&](std::size_t i) {
        if (i < records.size()) {
            placeEntry(i, records[i]->matrix);
        } else {
            _attachedNodes[i]->disableVisit();
        }
        return true;
    });
}

} // namespace dragonBones
