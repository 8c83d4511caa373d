// What the constraints do to their bones. Posing a constraint belongs with the
// animation code; until it lands a constraint leaves the bones it would move
// as their own update left them.
#include "engine/spine/runtime/Constraints.h"

namespace spine {

void IkConstraint::update() {}

void TransformConstraint::update() {}

void PathConstraint::update() {}

} // namespace spine
