#pragma once

// Conversions between script values and the engine's math and colour types.
// Same shapes as jsb_conversions.h: script-to-native converters return false
// (with the default written, or the destination untouched where noted) when
// the value does not convert; native-to-script converters make a new plain
// object or array and never fail.
#include "engine/bindings/jswrapper/Value.h"
#include "engine/foundation/math/Color.h"
#include "engine/foundation/math/Geometry.h"
#include "engine/foundation/math/Mat4.h"
#include "engine/foundation/math/Vec2.h"
#include "engine/foundation/math/Vec3.h"
#include "engine/foundation/math/Vec4.h"

// {x, y} of numbers. A missing or non-number member writes (0, 0); a value
// that is not an object is reported and leaves the destination alone.
bool seval_to_Vec2(const se::Value& v, engine::Vec2* pt);
bool seval_to_Vec3(const se::Value& v, engine::Vec3* pt);
// A typed array holding the 16 floats (never more than 64 bytes are read),
// or an object with m00 .. m15; an incomplete object gives the identity.
bool seval_to_Mat4(const se::Value& v, engine::Mat4* mat);
// {r, g, b, a} of numbers, each kept to its low 8 bits; else BLACK.
bool seval_to_Color4B(const se::Value& v, engine::Color4B* color);

bool Vec2_to_seval(const engine::Vec2& v, se::Value* ret);
bool Vec3_to_seval(const engine::Vec3& v, se::Value* ret);
bool Vec4_to_seval(const engine::Vec4& v, se::Value* ret);
bool Size_to_seval(const engine::Size& v, se::Value* ret);
bool Rect_to_seval(const engine::Rect& v, se::Value* ret);
bool Color3F_to_seval(const engine::Color3F& v, se::Value* ret);
// An array of the 16 floats in column-major order.
bool Mat4_to_seval(const engine::Mat4& v, se::Value* ret);
