#pragma once

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/foundation/Ref.h"

#include <string>

namespace setest {

// Native types bound by the test bindings.
struct Counter {
    double value = 0;
    std::string label;
    int lastOverload = 0;
    static int liveCount;
    Counter() { ++liveCount; }
    ~Counter() { --liveCount; }
};

class Sprite : public engine::Ref {
public:
    Sprite() { ++liveCount; }
    ~Sprite() override { --liveCount; }
    virtual const char* kind() const { return "Sprite"; }
    static int liveCount;
};

class SubSprite : public Sprite {
public:
    const char* kind() const override { return "SubSprite"; }
};

// What the bindings saw, for the tests to check.
struct Observed {
    int finalized = 0;
    bool collectingInFinalizer = false;
    bool staticSawNullThis = false;
    uint32_t argRootCountDuringCall = 0;
};
Observed& observed();

// Source lines of the reports the bindings write.
extern const int kAddPreconditionLine;
extern const int kAddCountLine;
extern const int kAddEntryLine;
extern const int kTakeSpriteConvertLine;
extern const int kTakeSpriteEntryLine;
extern const int kSetOverloadLine;
extern const int kValueSetterLine;
extern const int kValueSetterEntryLine;

extern se::Class* counterClass;
extern se::Class* spriteClass;
extern se::Class* subSpriteClass;

} // namespace setest
