/*
 * Sizes the orthographic camera once, at start, from the screen's aspect ratio and the track's
 * segment width. SetRacingCamera must be called again if either changes later.
 */
#include "racing/CameraForRacing.h"

#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Screen.h"
#include "racing/TrackMgr.h"

namespace corvanta {
namespace eng = platform::engine;

void CameraForRacing::OnStart() {
    SetRacingCamera();
}

void CameraForRacing::SetRacingCamera() {
    TrackMgr* track = TrackMgr::inst();
    if (!track) return;
    // The orthographic size is half the visible height. On a 1080 x 1920 screen with a segment 9
    // wide, s = 1920 / 1080 * 9 * 0.5 = 8: at y = 8 the camera shows y 0 to 16 and a width of 9.
    const float s = static_cast<float>(eng::Screen::Height()) /
                    static_cast<float>(eng::Screen::Width()) * track->SegmentWidth() * 0.5f;
    if (auto* camera = Owner()->GetComponent<eng::Camera>()) camera->SetOrthographicSize(s);
    GetTransform()->SetPosition(eng::Vector3{0, s, -5});
}

}  // namespace corvanta
