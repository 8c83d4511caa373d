#pragma once

#include "engine/spine/runtime/BoneData.h"
#include "engine/spine/runtime/Updatable.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

class Skeleton;

// A posed bone: its local pose, the applied pose the last world transform
// used, and the world transform (a, b; c, d) with the world position.
class Bone : public Updatable {
    friend class Skeleton;

public:
    Bone(BoneData& data, Skeleton& skeleton, Bone* parent = nullptr);

    // One process-wide value that nothing in the pose math reads.
    static void setYDown(bool yDown);
    static bool isYDown();

    // The world transform from the local pose.
    void update() override;
    void updateWorldTransform();
    // Stores the seven values as the applied pose and computes the world
    // transform from them.
    void updateWorldTransform(float x, float y, float rotation, float scaleX, float scaleY, float shearX, float shearY);
    void setToSetupPose();
    // The applied pose recomputed from the world transform (after a constraint
    // changed it).
    void updateAppliedTransform();

    void worldToLocal(float worldX, float worldY, float& outLocalX, float& outLocalY);
    void localToWorld(float localX, float localY, float& outWorldX, float& outWorldY);
    float worldToLocalRotation(float worldRotation);
    float localToWorldRotation(float localRotation);
    // Turns the world matrix and marks the applied pose stale.
    void rotateWorld(float degrees);
    // The world X / Y axis direction in the parent's space, in degrees.
    float getWorldToLocalRotationX();
    float getWorldToLocalRotationY();

    BoneData& getData() { return _data; }
    Skeleton& getSkeleton() { return _skeleton; }
    Bone* getParent() { return _parent; }
    Vector<Bone*>& getChildren() { return _children; }

    float getX() const { return _x; }
    void setX(float v) { _x = v; }
    float getY() const { return _y; }
    void setY(float v) { _y = v; }
    float getRotation() const { return _rotation; }
    void setRotation(float v) { _rotation = v; }
    float getScaleX() const { return _scaleX; }
    void setScaleX(float v) { _scaleX = v; }
    float getScaleY() const { return _scaleY; }
    void setScaleY(float v) { _scaleY = v; }
    float getShearX() const { return _shearX; }
    void setShearX(float v) { _shearX = v; }
    float getShearY() const { return _shearY; }
    void setShearY(float v) { _shearY = v; }

    float getAX() const { return _ax; }
    void setAX(float v) { _ax = v; }
    float getAY() const { return _ay; }
    void setAY(float v) { _ay = v; }
    float getAppliedRotation() const { return _arotation; }
    void setAppliedRotation(float v) { _arotation = v; }
    float getAScaleX() const { return _ascaleX; }
    void setAScaleX(float v) { _ascaleX = v; }
    float getAScaleY() const { return _ascaleY; }
    void setAScaleY(float v) { _ascaleY = v; }
    float getAShearX() const { return _ashearX; }
    void setAShearX(float v) { _ashearX = v; }
    float getAShearY() const { return _ashearY; }
    void setAShearY(float v) { _ashearY = v; }
    bool isAppliedValid() const { return _appliedValid; }
    void setAppliedValid(bool v) { _appliedValid = v; }

    float getA() const { return _a; }
    void setA(float v) { _a = v; }
    float getB() const { return _b; }
    void setB(float v) { _b = v; }
    float getC() const { return _c; }
    void setC(float v) { _c = v; }
    float getD() const { return _d; }
    void setD(float v) { _d = v; }
    float getWorldX() const { return _worldX; }
    void setWorldX(float v) { _worldX = v; }
    float getWorldY() const { return _worldY; }
    void setWorldY(float v) { _worldY = v; }

    float getWorldRotationX();
    float getWorldRotationY();
    float getWorldScaleX();
    float getWorldScaleY();

    bool isActive() override { return _active; }
    void setActive(bool v) override { _active = v; }

private:
    BoneData& _data;
    Skeleton& _skeleton;
    Bone* _parent;
    Vector<Bone*> _children;
    float _x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY;
    float _ax, _ay, _arotation, _ascaleX, _ascaleY, _ashearX, _ashearY;
    bool _appliedValid;
    float _a, _b, _worldX;
    float _c, _d, _worldY;
    bool _sorted;
    bool _active;
};

} // namespace spine
