#pragma once

#include "engine/spine/runtime/SpineObject.h"

namespace spine {

// An entry of the skeleton's update cache: a bone or a constraint.
class Updatable : public SpineObject {
public:
    ~Updatable() override;
    virtual void update() = 0;
    virtual bool isActive() = 0;
    virtual void setActive(bool active) = 0;
};

} // namespace spine
