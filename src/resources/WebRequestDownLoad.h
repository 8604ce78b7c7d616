// A scene component that downloads one large file over HTTP into a local path and continues a
// partial file where it stopped: it asks for the size, requests only the missing range and
// appends each frame's bytes, publishing progress, a stop switch and a completion flag.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Task.h"
#include "platform/engine/scene/Component.h"

namespace corvanta {

class WebRequestDownLoad : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(WebRequestDownLoad, platform::engine::Behaviour)
  public:
    // Outcome codes handed to the callback.
    static constexpr int kFailed = 0;      // network or HTTP error
    static constexpr int kComplete = 1;    // the file is complete
    static constexpr int kStopped = 2;     // stopped on request
    static constexpr int kIncomplete = 3;  // the task ended with the file incomplete

    // Called with an outcome code; after a stop or an error it is called twice (2 or 0, then
    // 3, or 1 when the file happened to be complete).
    using Callback = std::function<void(int)>;

    WebRequestDownLoad() = default;
    ~WebRequestDownLoad() override;

    // Closes a file left open by an earlier download and starts the download task. An earlier
    // task that is still running ends at its next frame without further callbacks, so two
    // tasks never write the same file.
    void DownLoad(const std::string& url, const std::string& path, Callback func = nullptr);
    // fileLength as decimal text.
    std::string GetfileLength() const { return std::to_string(fileLength); }

    float progress() const { return progress_; }
    bool isDone() const { return isDone_; }
    bool isStop() const { return isStop_; }
    void setIsStop(bool stop) { isStop_ = stop; }

    // Bytes in the local file so far.
    std::int64_t fileLength = 0;

    void OnDestroy() override;

  private:
    platform::engine::Task DownLoadTask(std::string url, std::string path, Callback func,
                                        std::uint64_t generation);
    void CloseFile();

    float progress_ = 0.0f;
    bool isDone_ = false;
    bool isStop_ = false;
    std::FILE* fileStream = nullptr;
    // Bumped by every DownLoad; a task whose number is no longer current has been replaced.
    std::uint64_t generation_ = 0;
};

}  // namespace corvanta
