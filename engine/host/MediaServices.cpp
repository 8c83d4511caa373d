// Audio and text input are not on this host yet: these are the calls the
// application, the view and the script functions make, answered with nothing.

#include "engine/audio/AudioEngine.h"
#include "engine/widgets/EditBox.h"

namespace engine {

void AudioEngine::end() {}

void EditBox::show(const ShowInfo&) {}
void EditBox::hide() {}
void EditBox::updateRect(int, int, int, int) {}
void EditBox::complete() {}

} // namespace engine
