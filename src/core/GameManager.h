// Drives the boot from the moment the managers exist to the main script, then forwards focus,
// pause and quit to the scripts. Registered as "GameManager".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/Manager.h"
#include "platform/engine/Task.h"

namespace corvanta {

class ObjectPoolManager;

struct MaskInfo {
    MaskInfo(std::string cn, std::string n, std::string p)
        : cn_name(std::move(cn)), name(std::move(n)), path(std::move(p)) {}
    std::string cn_name;
    std::string name;
    std::string path;
};

struct ObjRes {
    std::string Name;
    std::string Path;
};

class GameManager : public Manager {
    CORVANTA_COMPONENT(GameManager, Manager)
  public:
    // True once the main script has run; gates the lifecycle forwarding.
    static inline bool initialize = false;
    static inline platform::engine::Handle<corvanta::ObjectPoolManager> objectPoolManager;
    static inline std::map<std::uint16_t, MaskInfo> MaskConfigs;
    static inline std::map<std::int32_t, ObjRes> resDic;

    void OnCreate() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

    // Runs the Lua initialisation and the patcher again (a new state replaces the old one).
    void CheckExtractResource();
    // The patcher's signal that the files are ready.
    void OnResourceInited();
    // An id already present is an error.
    void AddMask(std::uint16_t id, const std::string& cn_name, const std::string& name,
                 const std::string& path);
    void AddRes(std::int32_t id, const std::string& name, const std::string& path);
    std::map<std::int32_t, ObjRes>& GetResDic() { return resDic; }
    void CaptureScreen();

    static constexpr const char* kResourceInitFinish = "onResourceInitFinish";

  private:
    void FireResourceInitFinish();
    platform::engine::Task ResourceTask();
    platform::engine::Task InitializeTask();
    void Forward(const char* function, std::optional<int> argument);
};

}  // namespace corvanta
