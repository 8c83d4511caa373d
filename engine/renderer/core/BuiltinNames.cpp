/*
 * Hashes the names of the built-in uniforms and vertex attributes once, so that drawing code can
 * address them by number without hashing strings for each draw. The spelling has to match the
 * shaders' own names exactly, since a changed letter gives another hash.
 */
#include "engine/renderer/core/BuiltinNames.h"

#include "engine/renderer/gfx/NameHash.h"

namespace engine {
namespace renderer {

// Constants at namespace scope are private to their file unless declared extern, so each one needs
// its declaration in the included header to be usable elsewhere.
const uint64_t kLightDirectionHash = hashName("engine_lightDirection");
const uint64_t kLightColorHash = hashName("engine_lightColor");
const uint64_t kLightPositionAndRangeHash = hashName("engine_lightPositionAndRange");
const uint64_t kShadowMapLightViewProjMatrixHash = hashName("engine_shadow_map_lightViewProjMatrix");
const uint64_t kShadowMapInfoHash = hashName("engine_shadow_map_info");
const uint64_t kShadowMapBiasHash = hashName("engine_shadow_map_bias");
const uint64_t kShadowLightViewProjMatrixHash = hashName("engine_shadow_lightViewProjMatrix");
const uint64_t kShadowInfoHash = hashName("engine_shadow_info");
const uint64_t kMatViewHash = hashName("engine_matView");
const uint64_t kMatViewInvHash = hashName("engine_matViewInv");
// BaseRenderer::draw sets this and the inverse transpose below for each item, before its passes.
const uint64_t kMatWorldHash = hashName("engine_matWorld");
const uint64_t kMatWorldITHash = hashName("engine_matWorldIT");
const uint64_t kMatProjHash = hashName("engine_matProj");
const uint64_t kMatViewProjHash = hashName("engine_matViewProj");
const uint64_t kCameraPosHash = hashName("engine_cameraPos");
const uint64_t kTimeHash = hashName("engine_time");
// The position must equal the number in the name, so that index 2 finds engine_shadow_map_2.
const uint64_t kShadowMapHashes[4] = {hashName("engine_shadow_map_0"), hashName("engine_shadow_map_1"),
                                      hashName("engine_shadow_map_2"), hashName("engine_shadow_map_3")};

const uint64_t kAttribPositionHash = hashName("a_position");
const uint64_t kAttribNormalHash = hashName("a_normal");
const uint64_t kAttribTangentHash = hashName("a_tangent");
const uint64_t kAttribBitangentHash = hashName("a_bitangent");
const uint64_t kAttribWeightsHash = hashName("a_weights");
const uint64_t kAttribJointsHash = hashName("a_joints");
const uint64_t kAttribColorHash = hashName("a_color");
const uint64_t kAttribColor0Hash = hashName("a_color0");
const uint64_t kAttribColor1Hash = hashName("a_color1");
// The name without a number is separate from a_uv0 and has its own hash; one doesn't stand in for
// the other.
const uint64_t kAttribUVHash = hashName("a_uv");
const uint64_t kAttribUV0Hash = hashName("a_uv0");
const uint64_t kAttribUV1Hash = hashName("a_uv1");
const uint64_t kAttribUV2Hash = hashName("a_uv2");
const uint64_t kAttribUV3Hash = hashName("a_uv3");
const uint64_t kAttribUV4Hash = hashName("a_uv4");
const uint64_t kAttribUV5Hash = hashName("a_uv5");
const uint64_t kAttribUV6Hash = hashName("a_uv6");
const uint64_t kAttribUV7Hash = hashName("a_uv7");

} // namespace renderer
} // namespace engine
