// The video player component: opens a video file with FFmpeg, decodes its picture on the frame
// loop at the pace of game time and shows the current frame in a texture. It announces what
// happens through events (ready, started, first frame, finished, error), all raised on the main
// thread inside its per-frame hook. Files are opened on the frame after Load, never inside it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"

namespace corvanta::platform::engine {
class Material;
class Texture2D;
}  // namespace corvanta::platform::engine

namespace corvanta::platform::device {

enum class VideoEvent { Ready, Started, FirstFrameReady, Finished, Error };
const char* VideoEventName(VideoEvent event);

class VideoPlayer : public engine::Behaviour {
    CORVANTA_COMPONENT(VideoPlayer, engine::Behaviour)
  public:
    using Listener = std::function<void(VideoPlayer&, VideoEvent)>;

    VideoPlayer();
    ~VideoPlayer() override;
    static void DeclareFields(engine::FieldList<VideoPlayer>& f);

    // Settings.
    bool autoStart = true;  // play as soon as the video is ready
    bool loop = false;
    bool fullScreen = false;  // shown over the whole screen rather than in its panel
    float uiScale = 1.0f;     // scale of the picture in its panel

    // Asks for a video: a path relative to the streaming assets folder, or absolute. The file
    // is opened on the next frame; Ready or Error follows. False for an empty name.
    bool Load(const std::string& fileName);
    void Play();
    void Pause();
    // Stops and rewinds; the video stays open.
    void Stop();
    // Closes the video and forgets the file name.
    void Unload();
    // Drops the texture (a new one is made when frames come again).
    void ReleaseTexture();

    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string name) { fileName_ = std::move(name); }
    const std::shared_ptr<engine::Material>& TargetMaterial() const { return material_; }
    // The material whose main texture shows the video, or null.
    void SetTargetMaterial(std::shared_ptr<engine::Material> material);
    // The current frame; null before the first frame and after ReleaseTexture.
    const std::shared_ptr<engine::Texture2D>& Texture() const { return texture_; }

    bool IsOpen() const;
    bool IsPlaying() const { return playing_; }
    bool IsFinished() const { return finished_; }
    int Width() const;
    int Height() const;
    double Duration() const;  // seconds; 0 when unknown
    double Time() const { return clock_; }
    long FramesShown() const { return framesShown_; }

    // Listeners are called in the order they were added.
    int AddListener(Listener listener);
    void RemoveListener(int id);
    void ClearListeners() { listeners_.clear(); }

    void OnUpdate() override;
    void OnDestroy() override;

  private:
    struct Decoder;
    void Open();
    void Raise(VideoEvent event);
    // Decodes up to the clock; false at the end of the stream.
    bool Advance();
    void ShowFrame();
    void Finish();

    std::string fileName_;
    std::shared_ptr<engine::Material> material_;
    std::shared_ptr<engine::Texture2D> texture_;
    std::unique_ptr<Decoder> decoder_;
    bool openPending_ = false;
    bool playing_ = false;
    bool finished_ = false;
    bool firstFrame_ = false;
    double clock_ = 0;
    long framesShown_ = 0;
    int nextListener_ = 1;
    std::vector<std::pair<int, Listener>> listeners_;
};

}  // namespace corvanta::platform::device
