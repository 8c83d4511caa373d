#pragma once

// A renderer's pointer carried by atlas pages, regions and attachments, with an
// optional function that disposes it.
namespace spine {

typedef void (*DisposeRendererObject)(void* rendererObject);

class HasRendererObject {
public:
    HasRendererObject() : _rendererObject(nullptr), _dispose(nullptr) {}
    virtual ~HasRendererObject() { disposeRendererObject(); }

    void* getRendererObject() const { return _rendererObject; }
    // A different object replacing one that has a dispose function disposes it first.
    void setRendererObject(void* rendererObject, DisposeRendererObject dispose = nullptr) {
        if (rendererObject != _rendererObject) disposeRendererObject();
        _rendererObject = rendererObject;
        _dispose = dispose;
    }

private:
    void disposeRendererObject() {
        if (_dispose != nullptr && _rendererObject != nullptr) _dispose(_rendererObject);
        _dispose = nullptr;
        _rendererObject = nullptr;
    }

    void* _rendererObject;
    DisposeRendererObject _dispose;
};

} // namespace spine
