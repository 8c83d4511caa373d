#pragma once

#include "engine/foundation/Ref.h"
#include "engine/foundation/RefVector.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/core/TechniqueParameter.h"

#include <cstdint>
#include <string>

namespace engine {
namespace renderer {

// An ordered list of passes; an effect draws with one of its techniques.
class Technique final : public Ref {
public:
    using Parameter = TechniqueParameter;

    Technique();
    // Retains each pass; the name is not kept.
    Technique(const std::string& name, const RefVector<Pass>& passes);
    ~Technique() override;

    // Becomes a copy of `other` with passes of its own (copies of other's).
    void copy(const Technique& other);

    uint32_t getId() const { return _id; }
    RefVector<Pass>& getPasses() { return _passes; }
    const RefVector<Pass>& getPasses() const { return _passes; }

private:
    uint32_t _id = 0;
    RefVector<Pass> _passes;
};

} // namespace renderer
} // namespace engine
