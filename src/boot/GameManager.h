// Drives the boot from the moment the managers exist to the main script, then forwards focus,
// pause and quit to the scripts. Registered as "GameManager".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/Manager.h"
#include "platform/engine/Task.h"
#include "platform/lua/LuaFunction.h"

namespace corvanta::platform::engine {
class SceneObject;
}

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

    // --- Object pools ---
    // These work through the pool manager fetched at the end of the boot; before that they log
    // an error and answer null or nothing.

    // Loads the template named by `resPath` ("bundle@asset") from its bundle and, once it has
    // arrived, creates the pool (or warns resPath + " is not found."). The task ends one frame
    // after it starts, whether or not the load has finished.
    platform::engine::Task CreateObjPool(std::string poolName, std::string resPath, int initSize,
                                         int maxSize);
    // The same load without a task; on completion, after the pool is created or the warning
    // logged, `func` and then `active` are called with the pool name (each when given).
    void CreateObjPool(const std::string& poolName, const std::string& resPath, int initSize,
                       int maxSize, platform::lua::LuaFunction func,
                       std::function<void(const std::string&)> active);
    // An object of the pool, which may grow; null when there is no such pool.
    platform::engine::SceneObject* GetPoolObject(const std::string& poolName);
    bool HasPool(const std::string& poolName);
    // Does nothing when there is no such pool.
    void ReturnObjectToPool(const std::string& poolName, platform::engine::SceneObject* obj);

  private:
    void LoadPoolTemplate(const std::string& poolName, const std::string& resPath, int initSize,
                          int maxSize, platform::lua::LuaFunction func,
                          std::function<void(const std::string&)> active);
    corvanta::ObjectPoolManager* Pools(const char* operation) const;

    void FireResourceInitFinish();
    platform::engine::Task ResourceTask();
    platform::engine::Task InitializeTask();
    void Forward(const char* function, std::optional<int> argument);
};

}  // namespace corvanta
