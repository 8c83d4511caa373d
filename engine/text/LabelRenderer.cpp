#include "engine/text/LabelRenderer.h"

#include "engine/bindings/jswrapper/HandleObject.h"
#include "engine/bindings/jswrapper/Object.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/NodeProxy.h"

namespace engine {

namespace {

// The record's bytes when `buffer` is an ArrayBuffer of at least `size` bytes.
uint8_t* recordBytes(se::Object* buffer, size_t size) {
    uint8_t* data = nullptr;
    size_t length = 0;
    if (buffer == nullptr || !buffer->isArrayBuffer() || !buffer->getArrayBufferData(&data, &length)) return nullptr;
    return data != nullptr && length >= size ? data : nullptr;
}

void keep(se::Object* buffer) {
    buffer->root();
    buffer->incRef();
}

void letGo(se::Object* buffer) {
    if (buffer == nullptr) return;
    buffer->unroot();
    buffer->decRef();
}

} // namespace

LabelRenderer::~LabelRenderer() {
    // The layout's mesh buffers may still be named by the assembler's input
    // assemblers, which retain the GL buffers they draw from.
    layout.reset();
    if (effect != nullptr) effect->release();
    if (nodeProxy != nullptr) nodeProxy->release();
    releaseRecords();
}

void LabelRenderer::releaseRecords() {
    config = nullptr;
    layoutInfo = nullptr;
    se::Object* oldConfig = configBuffer;
    se::Object* oldLayout = layoutBuffer;
    configBuffer = nullptr;
    layoutBuffer = nullptr;
    letGo(oldConfig);
    letGo(oldLayout);
}

bool LabelRenderer::init(se::Object* owner, se::Object* newConfigBuffer, se::Object* newLayoutBuffer) {
    uint8_t* configBytes = recordBytes(newConfigBuffer, sizeof(LabelRendererConfig));
    uint8_t* layoutBytes = recordBytes(newLayoutBuffer, sizeof(LabelLayoutInfo));
    // Kept before the old ones go: the same buffers may come again.
    if (configBytes != nullptr && layoutBytes != nullptr) {
        keep(newConfigBuffer);
        keep(newLayoutBuffer);
    }
    releaseRecords();
    // A layout reads the record it was made with: it goes with its record.
    layout.reset();
    scriptObject = owner;
    if (configBytes == nullptr || layoutBytes == nullptr) return false;
    configBuffer = newConfigBuffer;
    layoutBuffer = newLayoutBuffer;
    config = reinterpret_cast<LabelRendererConfig*>(configBytes);
    layoutInfo = reinterpret_cast<LabelLayoutInfo*>(layoutBytes);
    return true;
}

void LabelRenderer::bindNodeProxy(renderer::NodeProxy* node) {
    if (node == nodeProxy) return;
    if (node != nullptr) node->retain();
    if (nodeProxy != nullptr) nodeProxy->release();
    nodeProxy = node;
}

void LabelRenderer::setEffect(renderer::EffectVariant* newEffect) {
    if (newEffect == effect) return;
    if (newEffect != nullptr) newEffect->retain();
    if (effect != nullptr) effect->release();
    effect = newEffect;
    if (config != nullptr) config->updateFlags |= 4;
}

std::string LabelRenderer::readString(const char* name) const {
    se::Value value;
    if (scriptObject == nullptr || !scriptObject->getProperty(name, &value) || !value.isString()) return {};
    return value.toString();
}

void LabelRenderer::render() {
    if (config == nullptr || layoutInfo == nullptr) return;
    se::AutoHandleScope scope;
    const std::string text = readString("string");
    const std::string fontPath = readString("fontPath");
    if (effect == nullptr || text.empty() || fontPath.empty()) return;
    ensureLayout(fontPath, text);
    updateLayout(fontPath, text);
}

void LabelRenderer::ensureLayout(const std::string& fontPath, const std::string& text) {
    if (layout || text.empty() || fontPath.empty()) return;
    layout = std::make_unique<LabelLayout>();
    // A layout whose font failed stays and draws nothing.
    layout->init(fontPath, text, config->fontSize, config->fontSizeRetina, layoutInfo);
}

void LabelRenderer::updateLayout(const std::string& fontPath, const std::string& text) {
    if (!layout) return;
    const int32_t flags = config->updateFlags;
    if ((flags & 6) != 0) {
        // The old layout's atlas lives until the new layout has looked its
        // own up: at the same font and size the new one finds the glyphs
        // rendered instead of loading the font and rendering them again (a
        // new renderer rebuilds on its first render).
        const std::shared_ptr<TTFLabelAtals> previous = layout->getAtlas();
        layout.reset();
        ensureLayout(fontPath, text);
        fillRenderData();
    } else if ((flags & 1) != 0) {
        const std::string current = readString("string");
        if (layout->isInitialised()) {
            layout->updateContent(current, true);
            fillRenderData();
        }
    }
    config->updateFlags = 0;
}

void LabelRenderer::fillRenderData() {
    if (!layout || effect == nullptr || nodeProxy == nullptr) return;
    // Another kind of assembler on the node gets nothing written into it.
    auto* assembler = dynamic_cast<renderer::CustomAssembler*>(nodeProxy->getAssembler());
    if (assembler != nullptr) layout->fillRenderData(assembler, effect);
}

} // namespace engine
