/*
 * Keeps change flags in a 32-bit word inside a script's typed array, so that scripts and native
 * code set and clear the same bits, and holds an optional custom world matrix.
 */
#include "engine/renderer/flow/AssemblerBase.h"

#include <cstring>

namespace engine {
namespace renderer {

AssemblerBase::~AssemblerBase() = default;

void AssemblerBase::setDirty(se::Object* array) { _dirty.attach(array); }

// Callers check hasDirtyWord first, since with nothing attached the data pointer is null.
uint32_t AssemblerBase::loadDirtyWord() const {
    uint32_t word = 0;
    std::memcpy(&word, _dirty.data(), sizeof(word));
    return word;
}

void AssemblerBase::storeDirtyWord(uint32_t word) { std::memcpy(_dirty.data(), &word, sizeof(word)); }

bool AssemblerBase::isDirty(uint32_t flags) const { return hasDirtyWord() && (loadDirtyWord() & flags) != 0; }

void AssemblerBase::disableDirty(uint32_t flags) {
    if (hasDirtyWord()) storeDirtyWord(loadDirtyWord() & ~flags);
}

void AssemblerBase::enableDirty(uint32_t flags) {
    if (hasDirtyWord()) storeDirtyWord(loadDirtyWord() | flags);
}

void AssemblerBase::setCustomWorldMatrix(const Mat4& matrix) {
    if (!_customWorldMatrix) _customWorldMatrix.reset(new Mat4());
    *_customWorldMatrix = matrix;
}

} // namespace renderer
} // namespace engine
