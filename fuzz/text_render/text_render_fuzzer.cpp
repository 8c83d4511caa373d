// Records and text (FuzzLabel) to layout to render data. Every record fills
// the assembler without undefined behaviour: one input assembler per texture
// and pass, each range inside its quads and every index inside its item's
// vertices.
#include "fuzz/text_common.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/text/LabelLayout.h"
#include "engine/text/tests/support/LabelEffect.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Built on the first call and kept for the life of the process, so every input fills with the same
// effect and pays for making it once.
engine::renderer::EffectVariant* labelEffect() {
    static auto* variant = new engine::renderer::EffectVariant(texttest::makeLabelEffect());
    return variant;
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Every committed item indexed all its quads, and only its own vertices.
void checkGroup(engine::TextRenderGroup* group) {
    // Either group may be absent, for instance when a label has no shadow, and then has nothing to
    // check.
    if (group == nullptr) return;
    for (const auto& entry : group->getItems()) {
        engine::TextRenderGroupItem& item = *entry.second;
        const int32_t quads = item.getQuadCount();
        // An item with no quads is a failure too: whatever is committed must hold at least one,
        // and its index count must have caught up with its quads.
        check(quads >= 1 && quads <= engine::TextRenderGroupItem::kMaxQuads && item.getIndexedQuads() == quads);
        engine::middleware::MeshBuffer* mesh = item.getMeshBuffer();
        // 80 bytes a quad is four vertices of 20 bytes, so three quads must leave the write
        // position at exactly 240.
        check(mesh->getVertexData().getWritePos() == 80u * static_cast<size_t>(quads));
        check(!mesh->getVertexData().isOutOfRange() && !mesh->getIndexData().isOutOfRange());
        const uint8_t* bytes = mesh->getIndexData().getBuffer();
        for (size_t i = 0; i < 6u * static_cast<size_t>(quads); ++i) {
            uint16_t index;
            // Indices are 16 bits wide and packed; copying them out makes no assumption about the
            // buffer's alignment or type.
            std::memcpy(&index, bytes + 2 * i, 2);
            // Indices count from the item's own first vertex: with three quads, all 18 must lie in
            // 0 to 11.
            check(index < 4 * quads);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzLabel label;
    if (!label.read(data, size)) return 0;
    ensureTextFuzzGL();

    // One assembler serves all inputs, so each fill also runs over whatever the previous label
    // left in it.
    static auto* assembler = new engine::renderer::CustomAssembler();
    engine::LabelLayout layout;
    // The result is not tested: a label that init refuses still goes on to the fill, which has to
    // cope with it.
    layout.init(FUZZ_FONT, label.text, label.config.fontSize, label.config.fontSizeRetina, &label.info);
    layout.fillRenderData(assembler, labelEffect());
    for (size_t i = 0; i < assembler->getIACount(); ++i) {
        const engine::renderer::InputAssembler* ia = assembler->getIA(i);
        check(ia != nullptr && assembler->getEffect(i) != nullptr);
        // Six indices make a quad, so a count of 12 is two quads and 8 would be a torn one. 16383
        // quads use 65532 vertices, which 16-bit indices can still address.
        check(ia->getStart() == 0 && ia->getCount() > 0 && ia->getCount() <= 6 * 16383 && ia->getCount() % 6 == 0);
    }
    size_t perPass = 0;
    for (engine::TextRenderGroup* group : {layout.getShadowGroup(), layout.getTextGroup()})
        if (group != nullptr) perPass += group->getItemCount();
    // Each input assembler must come from some item, so there can be no more of them than items in
    // both groups together.
    check(assembler->getIACount() <= perPass);
    checkGroup(layout.getShadowGroup());
    checkGroup(layout.getTextGroup());
    // No frame loop runs here to drain the pool, so objects would pile up from input to input. It
    // comes after the checks, which still read them.
    engine::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    return 0;
}
