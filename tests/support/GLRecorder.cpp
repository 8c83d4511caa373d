/*
 * Switches engine::gl between recording and off; the calls are kept there and not in the recorder
 * object, so all recorders share one list.
 */
#include "tests/support/GLRecorder.h"

#include "engine/platform/gl/GLDispatch.h"

namespace gl = engine::gl;

namespace testsupport {

void GLRecorder::record() {
    gl::clearCalls();
    gl::setMode(gl::Mode::Record);
}

std::vector<std::string> GLRecorder::recorded() {
    gl::setMode(gl::Mode::Off);
    std::vector<std::string> out;
    // The texts are built before the list is cleared, as clearing drops the calls they come from.
    for (const auto& call : gl::calls()) out.push_back(call.text());
    gl::clearCalls();
    return out;
}

void GLRecorder::stopRecording() {
    gl::setMode(gl::Mode::Off);
    gl::clearCalls();
}

} // namespace testsupport
