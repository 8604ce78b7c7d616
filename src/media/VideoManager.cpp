/*
 * Drives the video player found on the same object and passes its events on to script callbacks.
 * Play loads a file and attaches a listener; when the player reports Ready, Notify starts playback
 * and calls onEndPrepare, and on Finished it calls onEndReached. The player is looked up once, in
 * OnCreate.
 */
#include "media/VideoManager.h"

#include <stdexcept>

#include "platform/engine/scene/SceneObject.h"

namespace corvanta {

namespace eng = platform::engine;
using platform::device::VideoEvent;
using platform::device::VideoPlayer;

void VideoManager::OnCreate() {
    _mediaPlayer = Owner()->GetComponent<VideoPlayer>();
}

void VideoManager::OnDestroy() {
    if (VideoPlayer* p = _mediaPlayer.Get()) p->RemoveListener(listener_);
    listener_ = 0;
}

void VideoManager::Play(const std::string& fileName) {
    VideoPlayer* p = _mediaPlayer.Get();
    if (!p) return;
    // Playback is started by Notify on Ready, not by the player itself.
    p->autoStart = false;
    // The old listener goes before Load, so it hears nothing from the new file. A listener_ of 0
    // means none is attached.
    p->loop = false;
    // Each Play replaces the handlers of the one before.
    if (listener_) p->RemoveListener(listener_);
    p->Load(fileName);
    eng::Handle<VideoManager> self(this);
    listener_ = p->AddListener([self](VideoPlayer& player, VideoEvent event) {
        if (VideoManager* m = self.Get()) m->Notify(player, event);
    });
}

void VideoManager::Notify(VideoPlayer& player, VideoEvent event) {
    if (event == VideoEvent::Ready) {
        player.Play();
        // The callback is read now, so one set after Play (before the video is ready) counts.
        if (onEndPrepare) onEndPrepare.Call();
    } else if (event == VideoEvent::Finished) {
        if (onEndReached) onEndReached.Call();
    }
}

// The listener stays attached until the next Play or OnDestroy.
void VideoManager::Stop() {
    VideoPlayer* p = _mediaPlayer.Get();
    if (!p) return;
    p->SetFileName("");
    p->SetTargetMaterial(nullptr);
    p->Stop();
    p->Unload();
    p->ReleaseTexture();
}

void VideoManager::Pause() {
    if (VideoPlayer* p = _mediaPlayer.Get()) p->Pause();
}

void VideoManager::SetFullSceen(bool flag) {
    if (VideoPlayer* p = _mediaPlayer.Get()) p->fullScreen = flag;
}

void VideoManager::SetUIScale(float value) {
    if (VideoPlayer* p = _mediaPlayer.Get()) p->uiScale = value;
}

std::shared_ptr<eng::Texture2D> VideoManager::texture() const {
    VideoPlayer* p = _mediaPlayer.Get();
    // A getter has no frame to hand back without a player, so it throws where the other calls
    // simply return.
    if (!p) throw std::runtime_error("VideoManager has no video player on its object");
    return p->Texture();
}

}  // namespace corvanta
