#pragma once

// Conversions of the texture option records that the gfx bindings pass to the
// device layer. The pixel pointers they produce point into the script's typed
// arrays (no copy) and are valid for the binding call that converted them.
#include "engine/bindings/jswrapper/Value.h"
#include "engine/renderer/gfx/Texture.h"

// Every object converts (members that fail get their zero default); members
// the object leaves out keep what the record held.
bool seval_to_TextureOptions(const se::Value& v, engine::renderer::TextureOptions* ret);
bool seval_to_TextureImageOption(const se::Value& v, engine::renderer::TextureImageOption* ret);
// A typed array: eight 32-bit words (x, y, width, height, level, flipY,
// premultiplyAlpha, pixel byte length) and then the pixels. The byte length
// must fit in what follows the header.
bool seval_to_TextureSubImageOption(const se::Value& v, engine::renderer::TextureSubImageOption* ret);
