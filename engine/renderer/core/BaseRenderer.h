#pragma once

#include "engine/foundation/Ref.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/math/Mat4.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/core/ProgramLib.h"
#include "engine/renderer/core/RecyclePool.h"
#include "engine/renderer/core/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
namespace renderer {

class DeviceGraphics;
class EffectBase;
class InputAssembler;
class Model;
class Program;
class Scene;
class Texture;
class Texture2D;

// One model's contribution to a view (nothing retained).
struct DrawItem {
    Model* model = nullptr;
    InputAssembler* ia = nullptr;
    EffectBase* effect = nullptr;
};

// The stage-driven core of the forward renderer: for one view it collects a
// draw item from every visible model, groups their passes by the view's
// stage names and hands each group to the callback registered for that
// stage; `draw` issues one stage item on the device.
class BaseRenderer : public Ref {
public:
    struct StageItem {
        Model* model = nullptr;
        InputAssembler* ia = nullptr;
        EffectBase* effect = nullptr;
        std::vector<Pass*> passes;
        // The program of each pass, when linkPrograms found them this frame.
        std::vector<Program*> programs;
        int32_t sortKey = -1;
    };
    struct StageInfo {
        std::vector<StageItem> items;
        std::string stage;
    };
    using StageCallback = std::function<void(const View&, std::vector<StageItem>&)>;

    BaseRenderer();
    ~BaseRenderer() override;

    bool init(DeviceGraphics* device, const std::vector<ProgramLib::Template>& programTemplates);
    bool init(DeviceGraphics* device, const std::vector<ProgramLib::Template>& programTemplates,
              Texture2D* defaultTexture);

    ProgramLib* getProgramLib() const { return _programLib; }
    DeviceGraphics* getDevice() const { return _device; }
    // The first callback registered under a name stays.
    void registerStage(const std::string& name, const StageCallback& callback);

    void renderView(const View& view, const Scene& scene);
    // Builds the programs of the passes `draw` would draw for `items` before
    // any of them draws, then lets the compiler go: the driver's own draw-time
    // compiles then find its memory given back.
    void linkPrograms(std::vector<StageItem>& items);
    void draw(const StageItem& item);
    void setProperty(const TechniqueParameter& param);
    // The next texture unit of the current pass (warns past the device limit).
    int32_t allocTextureUnit();

    void resetFrame();
    View* requestView() { return _viewPool.add(); }

    const std::map<std::string, Value>& getDefines() const { return _defines; }
    uint64_t getDefinesHash() const { return _definesHash; }
    const std::string& getDefinesKey() const { return _definesKey; }
    size_t getDrawItemCapacity() const { return _drawItemPool.getCapacity(); }
    size_t getDrawItemCount() const { return _drawItemPool.getLength(); }

protected:
    RecyclePool<View>& viewPool() { return _viewPool; }

    int32_t _usedTextureUnits = 0;
    DeviceGraphics* _device = nullptr;
    ProgramLib* _programLib = nullptr;
    Program* _program = nullptr;
    Texture2D* _defaultTexture = nullptr;
    std::map<std::string, Value> _defines;
    uint64_t _definesHash = 0;
    std::string _definesKey;

private:
    void applyStates(const Pass& pass);
    // The program of `pass` under the renderer's defines; null without one.
    Program* programOf(const Pass& pass);

    std::unordered_map<std::string, StageCallback> _stageCallbacks;
    RecyclePool<DrawItem> _drawItemPool;
    RecyclePool<StageInfo> _stageInfoPool;
    RecyclePool<View> _viewPool;
    Mat4 _tmpMat4;
    std::vector<Texture*> _textureScratch;
    std::vector<int> _unitScratch;
};

} // namespace renderer
} // namespace engine
