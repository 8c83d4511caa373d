#pragma once

// The Spine classes in the script namespace "spine": the runtime's own
// classes and the engine's adapters over it, one registration per class,
// called by register_all_engine_spine in the module's fixed order (every
// parent before its children).
#include "engine/bindings/jswrapper/SeApi.h"

// Creates "spine" on the global object when absent and registers its 60
// classes. Two of them are "Skeleton": the display first, then the runtime's
// skeleton, which keeps the name; the display's class stays the parent of
// "SkeletonAnimation".
bool register_all_engine_spine(se::Object* obj);

bool js_register_engine_spine_Slot(se::Object* ns);
bool js_register_engine_spine_AttachUtilBase(se::Object* ns);
bool js_register_engine_spine_RealTimeAttachUtil(se::Object* ns);
bool js_register_engine_spine_ConstraintData(se::Object* ns);
bool js_register_engine_spine_Polygon(se::Object* ns);
bool js_register_engine_spine_SkeletonCacheAnimation(se::Object* ns);
bool js_register_engine_spine_Attachment(se::Object* ns);
bool js_register_engine_spine_VertexAttachment(se::Object* ns);
bool js_register_engine_spine_SkeletonDataMgr(se::Object* ns);
bool js_register_engine_spine_VertexEffect(se::Object* ns);
bool js_register_engine_spine_JitterVertexEffect(se::Object* ns);
bool js_register_engine_spine_SkeletonCacheMgr(se::Object* ns);
bool js_register_engine_spine_Timeline(se::Object* ns);
bool js_register_engine_spine_CurveTimeline(se::Object* ns);
bool js_register_engine_spine_IkConstraintTimeline(se::Object* ns);
bool js_register_engine_spine_SkeletonRenderer(se::Object* ns);
bool js_register_engine_spine_Animation(se::Object* ns);
bool js_register_engine_spine_MeshAttachment(se::Object* ns);
bool js_register_engine_spine_TranslateTimeline(se::Object* ns);
bool js_register_engine_spine_ShearTimeline(se::Object* ns);
bool js_register_engine_spine_AttachmentTimeline(se::Object* ns);
bool js_register_engine_spine_PathConstraintMixTimeline(se::Object* ns);
bool js_register_engine_spine_PathConstraintPositionTimeline(se::Object* ns);
bool js_register_engine_spine_PathConstraintSpacingTimeline(se::Object* ns);
bool js_register_engine_spine_SkeletonAnimation(se::Object* ns);
bool js_register_engine_spine_IkConstraintData(se::Object* ns);
bool js_register_engine_spine_SwirlVertexEffect(se::Object* ns);
bool js_register_engine_spine_AnimationStateData(se::Object* ns);
bool js_register_engine_spine_PointAttachment(se::Object* ns);
bool js_register_engine_spine_AnimationState(se::Object* ns);
bool js_register_engine_spine_TrackEntry(se::Object* ns);
bool js_register_engine_spine_BoneData(se::Object* ns);
bool js_register_engine_spine_ScaleTimeline(se::Object* ns);
bool js_register_engine_spine_SkeletonData(se::Object* ns);
bool js_register_engine_spine_PathAttachment(se::Object* ns);
bool js_register_engine_spine_TransformConstraint(se::Object* ns);
bool js_register_engine_spine_BoundingBoxAttachment(se::Object* ns);
bool js_register_engine_spine_ClippingAttachment(se::Object* ns);
bool js_register_engine_spine_DeformTimeline(se::Object* ns);
bool js_register_engine_spine_SkeletonBounds(se::Object* ns);
bool js_register_engine_spine_TransformConstraintData(se::Object* ns);
bool js_register_engine_spine_ColorTimeline(se::Object* ns);
bool js_register_engine_spine_PathConstraint(se::Object* ns);
bool js_register_engine_spine_TransformConstraintTimeline(se::Object* ns);
bool js_register_engine_spine_Bone(se::Object* ns);
bool js_register_engine_spine_EventTimeline(se::Object* ns);
bool js_register_engine_spine_Skeleton(se::Object* ns);
bool js_register_engine_spine_TwoColorTimeline(se::Object* ns);
bool js_register_engine_spine_Color(se::Object* ns);
bool js_register_engine_spine_DrawOrderTimeline(se::Object* ns);
bool js_register_engine_spine_RegionAttachment(se::Object* ns);
bool js_register_engine_spine_IkConstraint(se::Object* ns);
bool js_register_engine_spine_RotateTimeline(se::Object* ns);
bool js_register_engine_spine_SlotData(se::Object* ns);
bool js_register_engine_spine_CacheModeAttachUtil(se::Object* ns);
bool js_register_engine_spine_Skin(se::Object* ns);
bool js_register_engine_spine_VertexEffectDelegate(se::Object* ns);
bool js_register_engine_spine_EventData(se::Object* ns);
bool js_register_engine_spine_Event(se::Object* ns);
bool js_register_engine_spine_PathConstraintData(se::Object* ns);
