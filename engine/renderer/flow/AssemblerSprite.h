#pragma once

#include "engine/renderer/flow/Assembler.h"

namespace engine {
namespace renderer {

// Base of the sprite assemblers: a node whose assembler is one of these
// carries the SPRITE_ASSEMBLER bit for the scripts.
class AssemblerSprite : public Assembler {};

} // namespace renderer
} // namespace engine
