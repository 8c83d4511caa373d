#pragma once

#include "engine/foundation/Ref.h"
#include "engine/text/LabelLayout.h"
#include "engine/text/LabelRecords.h"

#include <memory>
#include <string>

namespace se {
class Object;
}

namespace engine {

namespace renderer {
class EffectVariant;
class NodeProxy;
} // namespace renderer

// The native side of a script label: reads the label's two records in place
// and its "string" and "fontPath" properties, lays the text out when the
// records' flags ask for it and writes the quads into the node's custom
// assembler. Engine thread only.
class LabelRenderer : public Ref {
public:
    LabelRenderer() = default;
    ~LabelRenderer() override;
    LabelRenderer(const LabelRenderer&) = delete;
    LabelRenderer& operator=(const LabelRenderer&) = delete;

    // `scriptObject` owns the renderer and is not retained. `configBuffer`
    // and `layoutBuffer` are the ArrayBuffers of the `_cfg` (12 bytes) and
    // `_layout` (60 bytes) records: both are kept (rooted and counted) until
    // the renderer dies or is initialised again, so the bytes read in place
    // stay put. False, with nothing attached, when a buffer is missing, not
    // an ArrayBuffer or too short.
    bool init(se::Object* scriptObject, se::Object* configBuffer, se::Object* layoutBuffer);
    // Null clears. A node proxy is retained.
    void bindNodeProxy(renderer::NodeProxy* node);
    // A different effect (retained) asks for a new layout.
    void setEffect(renderer::EffectVariant* effect);
    // Lays out as the configuration's `updateFlags` ask (1 text, 2 or 4 a new
    // layout) and writes the render data; the flags are cleared after.
    void render();

    LabelLayout* getLayout() const { return layout.get(); }
    LabelRendererConfig* getConfig() const { return config; }
    LabelLayoutInfo* getLayoutInfo() const { return layoutInfo; }
    renderer::NodeProxy* getNodeProxy() const { return nodeProxy; }
    renderer::EffectVariant* getEffect() const { return effect; }

private:
    void ensureLayout(const std::string& fontPath, const std::string& text);
    void updateLayout(const std::string& fontPath, const std::string& text);
    void fillRenderData();
    std::string readString(const char* name) const;
    void releaseRecords();

    std::unique_ptr<LabelLayout> layout;
    se::Object* scriptObject = nullptr;
    LabelRendererConfig* config = nullptr;
    LabelLayoutInfo* layoutInfo = nullptr;
    renderer::NodeProxy* nodeProxy = nullptr;
    renderer::EffectVariant* effect = nullptr;
    se::Object* configBuffer = nullptr;
    se::Object* layoutBuffer = nullptr;
};

} // namespace engine
