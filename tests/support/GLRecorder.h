#pragma once

// Records the GL calls made through engine::gl, for tests of every area that
// calls GL (state cache, device, script bindings). A fixture derives from it
// to give its tests record() and recorded().
#include <string>
#include <vector>

namespace testsupport {

class GLRecorder {
public:
    // Forgets earlier calls and starts recording.
    void record();
    // Stops recording; the calls since record() as text
    // ("glBindBuffer(34962, 5)"), which are then forgotten.
    std::vector<std::string> recorded();
    // Stops recording and forgets the calls (for set-up and tear-down).
    void stopRecording();
};

} // namespace testsupport
