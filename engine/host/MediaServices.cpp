// Text input is not on this host yet: these are the calls the view and the
// script functions make, answered with nothing.

#include "engine/widgets/EditBox.h"

namespace engine {

void EditBox::show(const ShowInfo&) {}
void EditBox::hide() {}
void EditBox::updateRect(int, int, int, int) {}
void EditBox::complete() {}

} // namespace engine
