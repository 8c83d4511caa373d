/*
 * Answers capability questions about the GL driver from plain fields, so a query costs no GL call
 * and can be made on hot paths. The work belongs to one gathering step, after which the getters
 * only read flags and limits. The same findings are also offered as a map keyed by name, for
 * callers that look a value up by string. Until the gathering has run, flags read false and limits
 * read 0, so a premature query looks like a very poor device.
 */
#pragma once
// What the OpenGL ES implementation offers, gathered once with a context current.

#include "engine/foundation/Ref.h"
#include "engine/foundation/Value.h"

#include <string>

namespace engine {

class Configuration : public Ref {
public:
    // Gathers on first use; needs a current GL context then. Never destroyed.
    static Configuration* getInstance();

    // Touches no GL: the member initialisers give each field a value, so an object can exist
    // before there is a context.
    Configuration() = default;
    ~Configuration() override = default;

    bool init();

    bool supportsPVRTC() const { return _supportsPVRTC; }
    bool supportsETC2() const { return _supportsETC2; }
    // ETC1 data is never handed to the GPU on this platform.
    bool supportsETC() const { return false; }
    bool supportsS3TC() const { return _supportsS3TC; }
    bool supportsATITC() const { return _supportsATITC; }
    // A fixed answer that doesn't depend on what was gathered.
    bool supportsNPOT() const { return true; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return _supportsDiscardFramebuffer; }
    // Reads the flag for shareable vertex array objects.
    bool supportsVertexArrayObject() const { return _supportsShareableVAO; }
    bool supportsMapBuffer() const { return _supportsMapBuffer; }
    bool supportsOESDepth24() const { return _supportsOESDepth24; }
    bool supportsOESPackedDepthStencil() const { return _supportsOESPackedDepthStencil; }
    bool supportsFloatTexture() const { return _supportsFloatTexture; }
    bool supportsStandardDerivatives() const { return _supportsStandardDerivatives; }
    bool isOpenglES3() const { return _isOpenglES3; }
    int getMaxTextureSize() const { return _maxTextureSize; }
    int getMaxTextureUnits() const { return _maxTextureUnits; }
    int getMaxSamplesAllowed() const { return _maxSamplesAllowed; }
    // Null until set, so check it before treating it as a string.
    const char* getExtensions() const { return _glExtensions; }

    // The gathered values by key ("gl.vendor", "gl.max_texture_size", ...).
    const ValueMap& getValues() const { return _valueDict; }
    const Value& getValue(const std::string& key) const;

    bool checkForGLExtension(const std::string& name) const;

private:
    void gatherGLInfo();
    bool detectETC2();

    int _maxTextureSize = 0;
    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsETC2 = false;
    bool _supportsS3TC = false;
    bool _supportsATITC = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsShareableVAO = false;
    bool _supportsMapBuffer = false;
    bool _supportsOESDepth24 = false;
    bool _supportsOESPackedDepthStencil = false;
    bool _supportsFloatTexture = false;
    bool _supportsStandardDerivatives = false;
    bool _isOpenglES3 = false;
    int _maxSamplesAllowed = 0;
    int _maxTextureUnits = 0;
    // A plain pointer that this class's destructor doesn't free.
    const char* _glExtensions = nullptr;
    ValueMap _valueDict;
};

} // namespace engine
