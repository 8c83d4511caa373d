#pragma once

// Hand-written pieces of the Spine adapters' rows: script functions turned
// into the displays' native listeners, and the data manager's callback.
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/spine/SkeletonAnimation.h"
#include "engine/spine/SkeletonCacheAnimation.h"
#include "engine/spine/runtime/Attachments.h"

namespace spine {
class SkeletonDataMgr;
}

namespace jsb {
namespace spine_adapters {

// Listeners of the whole animation: called with the display's script object
// as this and the entry (and event) as script objects. A ScriptFunction that
// is no function clears the listener.
void setStartListener(spine::SkeletonAnimation* animation, const ScriptFunction& fn);
void setInterruptListener(spine::SkeletonAnimation* animation, const ScriptFunction& fn);
void setEndListener(spine::SkeletonAnimation* animation, const ScriptFunction& fn);
void setDisposeListener(spine::SkeletonAnimation* animation, const ScriptFunction& fn);
void setCompleteListener(spine::SkeletonAnimation* animation, const ScriptFunction& fn);
void setEventListener(spine::SkeletonAnimation* animation, const ScriptFunction& fn);

// Listeners of one entry; a null entry sets nothing.
void setTrackStartListener(spine::SkeletonAnimation* animation, spine::TrackEntry* entry, const ScriptFunction& fn);
void setTrackInterruptListener(spine::SkeletonAnimation* animation, spine::TrackEntry* entry, const ScriptFunction& fn);
void setTrackEndListener(spine::SkeletonAnimation* animation, spine::TrackEntry* entry, const ScriptFunction& fn);
void setTrackDisposeListener(spine::SkeletonAnimation* animation, spine::TrackEntry* entry, const ScriptFunction& fn);
void setTrackCompleteListener(spine::SkeletonAnimation* animation, spine::TrackEntry* entry, const ScriptFunction& fn);
void setTrackEventListener(spine::SkeletonAnimation* animation, spine::TrackEntry* entry, const ScriptFunction& fn);

// Whether the state may play `animation`: one of skeleton data the state
// does not keep alive is refused with a log line.
bool playable(spine::AnimationState* state, spine::Animation* animation);

// Listeners of the cached display: called with the display's script object
// as this and the animation's name.
void setCacheStartListener(spine::SkeletonCacheAnimation* display, const ScriptFunction& fn);
void setCacheEndListener(spine::SkeletonCacheAnimation* display, const ScriptFunction& fn);
void setCacheCompleteListener(spine::SkeletonCacheAnimation* display, const ScriptFunction& fn);

// The manager of shared caches; its script object loses the manager when
// destroyInstance deletes it.
void destroyCacheMgr();

// Each texture index of a freed entry, to the function with the manager's
// script object as this.
void setDestroyCallback(spine::SkeletonDataMgr* mgr, const ScriptFunction& fn);

// The shared data manager, and a separate one a script constructor makes.
spine::SkeletonDataMgr* sharedDataMgr();
spine::SkeletonDataMgr* newDataMgr();

// Finalizer body of the cache manager's script object: the manager goes by
// destroyInstance alone.
bool keepCacheMgr(se::State& s);

// Gives "spine.SkeletonAnimation" the scripts' "extend".
void extendSkeletonAnimation();

// ---- attachments
// New attachments a script makes (copies, linked meshes) are held by the
// engine start until its clean-up: one that no skin or slot takes meanwhile
// is freed then instead of leaking, and one that a skin holds outlives it.
spine::Attachment* copyAttachment(spine::Attachment* attachment);
spine::MeshAttachment* newLinkedMesh(spine::MeshAttachment* mesh);

} // namespace spine_adapters
} // namespace jsb
