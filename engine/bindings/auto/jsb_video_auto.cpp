// The video player's script class, one row per binding (see
// engine/bindings/manual/core/jsb_binding_shape.h for the shape every row gets).
// Its script object gives nothing back when collected: the video player and
// its view stay until the script calls "destroy".
#include "engine/bindings/auto/jsb_video_auto.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/video/jsb_video_manual.h"
#include "engine/widgets/VideoPlayer.h"

using engine::VideoPlayer;

JSB_MODULE_ROWS()

JSB_CLASS(video, VideoPlayer, VideoPlayer, "VideoPlayer", void)

JSB_CUSTOM_CONSTRUCTOR(video, VideoPlayer, js_video_VideoPlayer_constructor, js_video_VideoPlayer_finalize)

JSB_METHOD(video, VideoPlayer, "setFrame", setFrame, &VideoPlayer::setFrame)
JSB_METHOD(video, VideoPlayer, "play", play, &VideoPlayer::play)
JSB_METHOD(video, VideoPlayer, "pause", pause, &VideoPlayer::pause)
JSB_METHOD(video, VideoPlayer, "setKeepAspectRatioEnabled", setKeepAspectRatioEnabled,
           &VideoPlayer::setKeepAspectRatioEnabled)
JSB_METHOD(video, VideoPlayer, "currentTime", currentTime, &VideoPlayer::currentTime)
JSB_METHOD(video, VideoPlayer, "setFullScreenEnabled", setFullScreenEnabled, &VideoPlayer::setFullScreenEnabled)

// "addEventListener": a name and a function, called later with the video
// player's script object as this; anything but a function removes the
// listener of that name.
JSB_CUSTOM(video, VideoPlayer, "addEventListener", addEventListener, jsb::video::addEventListener)

JSB_METHOD(video, VideoPlayer, "stop", stop, &VideoPlayer::stop)
JSB_METHOD(video, VideoPlayer, "setURL", setURL, &VideoPlayer::setURL)
JSB_METHOD(video, VideoPlayer, "isKeepAspectRatioEnabled", isKeepAspectRatioEnabled,
           &VideoPlayer::isKeepAspectRatioEnabled)
JSB_METHOD(video, VideoPlayer, "onPlayEvent", onPlayEvent, &VideoPlayer::onPlayEvent)
JSB_METHOD(video, VideoPlayer, "duration", duration, &VideoPlayer::duration)
JSB_METHOD(video, VideoPlayer, "setVisible", setVisible, &VideoPlayer::setVisible)
JSB_METHOD(video, VideoPlayer, "seekTo", seekTo, &VideoPlayer::seekTo)

// "destroy": unbinds the script object, then releases the video player and
// its view.
JSB_METHOD_BODY(video, VideoPlayer, "destroy", js_video_VideoPlayer_destroy)

bool register_all_video(se::Object* obj) {
    se::Value holder;
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "jsb", &holder));
    return true;
}
