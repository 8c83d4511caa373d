#pragma once

// A renderer's pointer carried by atlas pages, regions and attachments, with
// optional functions that dispose it and that make a copy's own.
namespace spine {

class HasRendererObject;

typedef void (*DisposeRendererObject)(void* rendererObject);
// The object `copy` gets in place of `rendererObject`.
typedef void* (*CopyRendererObject)(void* rendererObject, HasRendererObject& copy);

class HasRendererObject {
public:
    HasRendererObject() : _rendererObject(nullptr), _dispose(nullptr), _copy(nullptr) {}
    virtual ~HasRendererObject() { disposeRendererObject(); }

    void* getRendererObject() const { return _rendererObject; }
    // A different object replacing one that has a dispose function disposes it first.
    void setRendererObject(void* rendererObject, DisposeRendererObject dispose = nullptr,
                           CopyRendererObject copy = nullptr) {
        if (rendererObject != _rendererObject) disposeRendererObject();
        _rendererObject = rendererObject;
        _dispose = dispose;
        _copy = copy;
    }

    // Gives a copy of this object the renderer's object: one of its own when
    // there is a copy function, else the same pointer, which stays this
    // object's to dispose.
    void giveRendererObjectTo(HasRendererObject& copy) const {
        if (_copy != nullptr && _rendererObject != nullptr) {
            copy.setRendererObject(_copy(_rendererObject, copy), _dispose, _copy);
        } else {
            copy.setRendererObject(_rendererObject);
        }
    }

private:
    void disposeRendererObject() {
        if (_dispose != nullptr && _rendererObject != nullptr) _dispose(_rendererObject);
        _dispose = nullptr;
        _copy = nullptr;
        _rendererObject = nullptr;
    }

    void* _rendererObject;
    DisposeRendererObject _dispose;
    CopyRendererObject _copy;
};

} // namespace spine
