#pragma once

// Displays of a middleware format (Spine, DragonBones) drawn through the
// render flow: the process's device, one node carrying a custom assembler,
// and atlas pages whose middleware textures have GL textures.
#include "engine/middleware/Texture2D.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/RenderFlow.h"
#include "engine/renderer/tests/support/BatchTestSupport.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace middlewaretest {

// A middleware texture over a 1 x 1 GL texture, reporting the given size, or
// over a GL texture of those `rgba` pixels (top row first, nearest filter).
struct PageTexture {
    PageTexture(engine::renderer::DeviceGraphics* device, int wide, int high);
    PageTexture(engine::renderer::DeviceGraphics* device, int wide, int high, std::vector<uint8_t> rgba);
    ~PageTexture();
    uint32_t name() const;
    engine::middleware::Texture2D* texture;
};

class MiddlewareDrawTest : public batchtest::BatchTest {
protected:
    // `nodes` nodes in unit 0; the first, named `holderName`, carries the
    // assembler.
    MiddlewareDrawTest(int nodes, const char* holderName) : _nodes(nodes), _holderName(holderName) {}

    engine::renderer::DeviceGraphics* makeDevice() override;
    void SetUp() override;
    // Drops the pages, the flow and the middleware manager.
    void TearDown() override;

    // One frame of the render flow: the manager's update, then its render.
    void frame() { flow->render(holder, 0.016f, nullptr); }
    // A variant of an effect whose fragments are the "texture" sampled at
    // the vertex uv times the vertex colour, without culling; the holder's
    // segments reach the view from now on.
    engine::renderer::EffectVariant* texturedEffect();
    // A page of {"width", "height", "rects": [{"xy", "size", "rgba"}]}: the
    // rectangles painted in order (y down from the top row) over transparent
    // texels.
    std::unique_ptr<PageTexture> paintedPage(const rapidjson::Value& page);
    // The holder at (x, y) with a uniform scale, from [x, y, scale].
    void placeHolder(const rapidjson::Value& node);
    // Where the view differs from `rows` (strings, top row first): a letter
    // of `legend` ({letter: [r, g, b]}) is that colour within 8 a channel,
    // '.' the black background, any other character is not checked. Empty
    // when all agree; else the first differences and the view in letters.
    std::string viewDiffers(const rapidjson::Value& rows, const rapidjson::Value& legend);

    std::unique_ptr<engine::renderer::RenderFlow> flow;
    engine::renderer::EffectVariant* effect = nullptr;
    engine::renderer::NodeProxy* holder = nullptr;
    engine::renderer::CustomAssembler* assembler = nullptr;
    std::unique_ptr<PageTexture> pageA, pageB; // 16 x 16 each

private:
    int _nodes;
    const char* _holderName;
};

// The JSON document of a file (null when unreadable).
rapidjson::Document readJson(const std::string& path);

} // namespace middlewaretest
