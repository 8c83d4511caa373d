#include "engine/spine/AttachUtil.h"

#include "engine/foundation/math/Mat4.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/BoneData.h"
#include "engine/spine/runtime/Skeleton.h"

#include <string>

namespace spine {

namespace {

const char* const kTreeNodeName = "ATTACHED_NODE_TREE";
const char* const kBoneNodePrefix = "ATTACHED_NODE:";

bool usable(engine::renderer::NodeProxy* node) { return node != nullptr && node->isValid(); }

} // namespace

AttachUtilBase::~AttachUtilBase() { releaseAttachedNodes(); }

void AttachUtilBase::associateAttachedNode(Skeleton* skeleton, engine::renderer::NodeProxy* rootNode) {
    releaseAttachedNodes();
    if (skeleton == nullptr || !usable(rootNode)) return;
    engine::renderer::NodeProxy* tree = rootNode->getChildByName(kTreeNodeName);
    if (!usable(tree)) return;
    _treeNode = tree;
    _treeNode->retain();
    _treeNode->enableWorldMatrixUpdate(false);
    _treeNode->switchTraverseToVisit();

    Vector<Bone*>& bones = skeleton->getBones();
    _boneNodes.reserve(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        Bone* bone = bones[i];
        engine::renderer::NodeProxy* container = nullptr;
        if (bone->getParent() == nullptr) {
            container = _treeNode;
        } else {
            const size_t parent = static_cast<size_t>(bone->getParent()->getData().getIndex());
            // Bones come after their parents, so the parent's entry is made.
            if (parent < _boneNodes.size()) container = _boneNodes[parent];
        }
        engine::renderer::NodeProxy* node = nullptr;
        if (container != nullptr) {
            node = container->getChildByName(kBoneNodePrefix + std::string(bone->getData().getName().buffer()));
            if (usable(node)) {
                node->enableWorldMatrixUpdate(false);
                node->retain();
            } else {
                node = nullptr;
            }
        }
        _boneNodes.push_back(node);
    }
}

void AttachUtilBase::releaseAttachedNodes() {
    for (engine::renderer::NodeProxy* node : _boneNodes) {
        if (node != nullptr) node->release();
    }
    _boneNodes.clear();
    if (_treeNode != nullptr) _treeNode->release();
    _treeNode = nullptr;
}

bool AttachUtilBase::syncTreeNode(engine::renderer::NodeProxy* skeletonNode) {
    if (skeletonNode == nullptr || _treeNode == nullptr) return false;
    if (!_treeNode->isValid()) {
        _treeNode->release();
        _treeNode = nullptr;
        return false;
    }
    // An invalid skeleton node counts as none.
    const engine::Mat4* world = skeletonNode->getWorldMatrix();
    if (world == nullptr) return false;
    _treeNode->setWorldMatrix(*world);
    return true;
}

engine::renderer::NodeProxy* AttachUtilBase::liveBoneNode(size_t i) {
    engine::renderer::NodeProxy* node = _boneNodes[i];
    if (node == nullptr || node->isValid()) return node;
    node->release();
    _boneNodes[i] = nullptr;
    return nullptr;
}

void AttachUtilBase::placeBoneNode(engine::renderer::NodeProxy* node, const engine::Mat4& boneMatrix) {
    node->enableVisit(true);
    engine::Mat4 world;
    engine::Mat4::multiply(*_treeNode->getWorldMatrix(), boneMatrix, &world);
    node->setWorldMatrix(world);
}

void AttachUtilBase::trimBoneNodes(long last) { _boneNodes.resize(static_cast<size_t>(last + 1)); }

void RealTimeAttachUtil::syncAttachedNodes(engine::renderer::NodeProxy* skeletonNode, Skeleton* skeleton) {
    if (skeleton == nullptr || !syncTreeNode(skeletonNode)) return;
    Vector<Bone*>& bones = skeleton->getBones();
    long last = -1;
    for (size_t i = 0; i < _boneNodes.size(); ++i) {
        engine::renderer::NodeProxy* node = liveBoneNode(i);
        if (node == nullptr) continue;
        if (i >= bones.size()) {
            node->disableVisit();
            node->release();
            _boneNodes[i] = nullptr;
            continue;
        }
        const Bone& bone = *bones[i];
        engine::Mat4 boneMatrix;
        boneMatrix.m[0] = bone.getA();
        boneMatrix.m[1] = bone.getC();
        boneMatrix.m[4] = bone.getB();
        boneMatrix.m[5] = bone.getD();
        boneMatrix.m[12] = bone.getWorldX();
        boneMatrix.m[13] = bone.getWorldY();
        placeBoneNode(node, boneMatrix);
        last = static_cast<long>(i);
    }
    trimBoneNodes(last);
}

void CacheModeAttachUtil::syncAttachedNodes(engine::renderer::NodeProxy* skeletonNode,
                                            const SkeletonCache::CacheFrame* frame) {
    if (!syncTreeNode(skeletonNode)) return;
    const size_t count = frame != nullptr ? frame->getBoneCount() : 0;
    long last = -1;
    for (size_t i = 0; i < _boneNodes.size(); ++i) {
        engine::renderer::NodeProxy* node = liveBoneNode(i);
        if (node == nullptr) continue;
        if (i < count) {
            placeBoneNode(node, frame->bones[i]);
        } else {
            // Kept: a later frame with the bone shows it again.
            node->disableVisit();
        }
        last = static_cast<long>(i);
    }
    trimBoneNodes(last);
}

} // namespace spine
