#pragma once

#include "engine/foundation/RefVector.h"
#include "engine/renderer/core/EffectBase.h"
#include "engine/renderer/core/Technique.h"

#include <cstddef>
#include <cstdint>

namespace engine {
namespace renderer {

// An effect asset: its techniques, one of which is current. Its passes are
// the current technique's; without one the pass list is empty.
class Effect final : public EffectBase {
public:
    Effect();
    ~Effect() override;

    RefVector<Pass>& getPasses() override;
    const RefVector<Pass>& getPasses() const override;

    void init(const RefVector<Technique>& techniques);
    void switchTechnique(int index);
    void clear();
    // Appends copies (with passes of their own) of other's techniques and
    // makes the first technique current.
    void copy(const Effect& other);

    const RefVector<Technique>& getTechniques() const { return _techniques; }
    Technique* getCurrentTechnique() const { return _currentTechnique; }
    // A number no other effect of this process has, never an address: what
    // scripts get to tell effects apart.
    uint64_t getSerial() const { return _serial; }

private:
    RefVector<Technique> _techniques;
    Technique* _currentTechnique = nullptr;
    RefVector<Pass> _noPasses;
    uint64_t _serial;
};

} // namespace renderer
} // namespace engine
