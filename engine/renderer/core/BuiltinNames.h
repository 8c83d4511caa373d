/*
 * Supplies the 64-bit keys by which the renderer addresses shader inputs, so that no string is
 * hashed at each call. ForwardRenderer passes keys from here to the device together with the
 * values: time once per render, camera and light values from the opaque and transparent stages,
 * and a single light's values from the shadow stage. A key follows from the exact spelling of its
 * string, so a name changed here must change in the shaders too.
 */
#pragma once

// The uniform and vertex attribute names the renderer sets or looks up,
// hashed once per process with hashName (the device's key). Inline, so any
// static of a file that includes this header is initialised after them.
#include "engine/renderer/gfx/NameHash.h"

#include <cstdint>

namespace engine {
namespace renderer {

// ForwardRenderer fills this and the next two as arrays of up to four lights, four floats each.
// The fourth float holds the spot angle here, the spot exponent beside the colour and the range
// beside the position.
inline const uint64_t kLightDirectionHash = hashName("engine_lightDirection");
inline const uint64_t kLightColorHash = hashName("engine_lightColor");
inline const uint64_t kLightPositionAndRangeHash = hashName("engine_lightPositionAndRange");
// This key and the next two are set for the one light whose shadow map is being drawn; the
// engine_shadow_ pair after them carries arrays over the shadow lights.
inline const uint64_t kShadowMapLightViewProjMatrixHash = hashName("engine_shadow_map_lightViewProjMatrix");
inline const uint64_t kShadowMapInfoHash = hashName("engine_shadow_map_info");
inline const uint64_t kShadowMapBiasHash = hashName("engine_shadow_map_bias");
inline const uint64_t kShadowLightViewProjMatrixHash = hashName("engine_shadow_lightViewProjMatrix");
inline const uint64_t kShadowInfoHash = hashName("engine_shadow_info");
inline const uint64_t kMatViewHash = hashName("engine_matView");
inline const uint64_t kMatViewInvHash = hashName("engine_matViewInv");
inline const uint64_t kMatWorldHash = hashName("engine_matWorld");
inline const uint64_t kMatWorldITHash = hashName("engine_matWorldIT");
inline const uint64_t kMatProjHash = hashName("engine_matProj");
inline const uint64_t kMatViewProjHash = hashName("engine_matViewProj");
inline const uint64_t kCameraPosHash = hashName("engine_cameraPos");
inline const uint64_t kTimeHash = hashName("engine_time");
// "engine_shadow_map_0" to "engine_shadow_map_3", by shadow-light number.
inline const uint64_t kShadowMapHashes[4] = {hashName("engine_shadow_map_0"), hashName("engine_shadow_map_1"),
                                             hashName("engine_shadow_map_2"), hashName("engine_shadow_map_3")};

inline const uint64_t kAttribPositionHash = hashName("a_position");
inline const uint64_t kAttribNormalHash = hashName("a_normal");
inline const uint64_t kAttribTangentHash = hashName("a_tangent");
inline const uint64_t kAttribBitangentHash = hashName("a_bitangent");
inline const uint64_t kAttribWeightsHash = hashName("a_weights");
inline const uint64_t kAttribJointsHash = hashName("a_joints");
inline const uint64_t kAttribColorHash = hashName("a_color");
inline const uint64_t kAttribColor0Hash = hashName("a_color0");
inline const uint64_t kAttribColor1Hash = hashName("a_color1");
// a_uv and a_uv0 are different strings with a key each, so neither stands in for the other.
inline const uint64_t kAttribUVHash = hashName("a_uv");
inline const uint64_t kAttribUV0Hash = hashName("a_uv0");
inline const uint64_t kAttribUV1Hash = hashName("a_uv1");
inline const uint64_t kAttribUV2Hash = hashName("a_uv2");
inline const uint64_t kAttribUV3Hash = hashName("a_uv3");
inline const uint64_t kAttribUV4Hash = hashName("a_uv4");
inline const uint64_t kAttribUV5Hash = hashName("a_uv5");
inline const uint64_t kAttribUV6Hash = hashName("a_uv6");
inline const uint64_t kAttribUV7Hash = hashName("a_uv7");

} // namespace renderer
} // namespace engine
