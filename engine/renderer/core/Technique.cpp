/*
 * Numbers techniques from a file-wide counter starting at 1; a default-constructed one has id 0,
 * and copy() takes over the id of its source.
 */
#include "engine/renderer/core/Technique.h"

namespace engine {
namespace renderer {

namespace {
uint32_t techniqueCounter = 0;
}

Technique::Technique() = default;

Technique::Technique(const std::string&, const RefVector<Pass>& passes) : _id(++techniqueCounter), _passes(passes) {}

Technique::~Technique() = default;

void Technique::copy(const Technique& other) {
    _id = other._id;
    Pass::copyList(other._passes, _passes);
}

} // namespace renderer
} // namespace engine
