#pragma once

// The uniform and vertex attribute names the renderer sets or looks up,
// hashed once per process with hashName (the device's key).
#include <cstdint>

namespace engine {
namespace renderer {

extern const uint64_t kLightDirectionHash;
extern const uint64_t kLightColorHash;
extern const uint64_t kLightPositionAndRangeHash;
extern const uint64_t kShadowMapLightViewProjMatrixHash;
extern const uint64_t kShadowMapInfoHash;
extern const uint64_t kShadowMapBiasHash;
extern const uint64_t kShadowLightViewProjMatrixHash;
extern const uint64_t kShadowInfoHash;
extern const uint64_t kMatViewHash;
extern const uint64_t kMatViewInvHash;
extern const uint64_t kMatWorldHash;
extern const uint64_t kMatWorldITHash;
extern const uint64_t kMatProjHash;
extern const uint64_t kMatViewProjHash;
extern const uint64_t kCameraPosHash;
extern const uint64_t kTimeHash;
// "engine_shadow_map_0" to "engine_shadow_map_3", by shadow-light number.
extern const uint64_t kShadowMapHashes[4];

extern const uint64_t kAttribPositionHash;
extern const uint64_t kAttribNormalHash;
extern const uint64_t kAttribTangentHash;
extern const uint64_t kAttribBitangentHash;
extern const uint64_t kAttribWeightsHash;
extern const uint64_t kAttribJointsHash;
extern const uint64_t kAttribColorHash;
extern const uint64_t kAttribColor0Hash;
extern const uint64_t kAttribColor1Hash;
extern const uint64_t kAttribUVHash;
extern const uint64_t kAttribUV0Hash;
extern const uint64_t kAttribUV1Hash;
extern const uint64_t kAttribUV2Hash;
extern const uint64_t kAttribUV3Hash;
extern const uint64_t kAttribUV4Hash;
extern const uint64_t kAttribUV5Hash;
extern const uint64_t kAttribUV6Hash;
extern const uint64_t kAttribUV7Hash;

} // namespace renderer
} // namespace engine
