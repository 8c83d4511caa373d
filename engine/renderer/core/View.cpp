/*
 * Numbers new views from one shared counter, and derives direction and position from matView
 * alone, so matViewInv need not be filled.
 */
#include "engine/renderer/core/View.h"

namespace engine {
namespace renderer {

namespace {
int32_t nextViewID = 0;
}

View::View() : id(nextViewID++) {}

void View::getForward(Vec3& out) const { out.set(matView.m[2], matView.m[6], matView.m[10]); }

void View::getPosition(Vec3& out) const {
    Mat4 inv = matView;
    inv.inverse();
    out.set(inv.m[12], inv.m[13], inv.m[14]);
}

} // namespace renderer
} // namespace engine
