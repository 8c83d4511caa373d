#pragma once
// The audio engine. Nothing plays yet; end() is where the application's
// destruction stops all audio.

namespace engine {

class AudioEngine {
public:
    static void end();
};

} // namespace engine
