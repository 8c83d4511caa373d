#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace engine {
namespace middleware {

class MeshBuffer;

// A producer of geometry outside the assemblers (particles, skeletal
// animation), driven once a frame by the manager.
class IMiddleware {
public:
    virtual ~IMiddleware() = default;
    virtual void update(float dt) = 0;
    // Writes this frame's geometry into the manager's mesh buffers.
    virtual void render(float dt) = 0;
    // The producer's place in the frame: its node's traversal order, 0 when none.
    virtual uint32_t getRenderOrder() = 0;
};

// Drives the registered producers (not owned) and owns one mesh buffer per
// vertex format. Producers add or remove themselves from inside a pass; those
// changes wait for the end of the pass.
class MiddlewareManager {
public:
    static MiddlewareManager* getInstance();
    // Destroyed from inside one of its own passes (a producer's callback),
    // the instance is let go of at once, so getInstance makes a fresh one,
    // and deleted when that pass ends; it calls no producer meanwhile.
    static void destroyInstance();
    // The instance when one exists, without creating it.
    static MiddlewareManager* peekInstance();
    // 1, 2, ..., 255, 0, 1, ...: an 8-bit counter for the whole process.
    static uint8_t generateModuleID();

    // Scripts may make managers of their own; the render flow drives
    // getInstance(), through the frame producers the first instance registers.
    MiddlewareManager() = default;
    ~MiddlewareManager();
    MiddlewareManager(const MiddlewareManager&) = delete;
    MiddlewareManager& operator=(const MiddlewareManager&) = delete;

    void update(float dt);
    void render(float dt);

    void addMiddleware(IMiddleware* producer);
    void removeMiddleware(IMiddleware* producer);
    // The buffer of format 5 or 6, made on first request; null for others.
    MeshBuffer* getMeshBuffer(int vertexFormat);
    // True only while render() runs the producers' render slots: producers
    // write geometry then and only then.
    bool isRendering() const { return _isRendering; }

    const std::vector<IMiddleware*>& getUpdateList() const { return _updateList; }
    std::size_t getMeshBufferCount() const { return _meshBuffers.size(); }

private:
    bool isPendingRemoval(IMiddleware* producer) const;
    void purgeRemovals();
    // Ends a pass; deletes this manager when it was destroyed during it.
    void endPass();

    bool _isRendering = false;
    bool _isUpdating = false;
    // Passes running on this manager (a script may run one inside another).
    int _passDepth = 0;
    bool _destroyed = false;
    std::vector<IMiddleware*> _updateList;
    std::vector<IMiddleware*> _removeList;
    std::map<int, MeshBuffer*> _meshBuffers;
};

} // namespace middleware
} // namespace engine
