// Static services through which scripts reach the registered managers, convert between text
// and bytes and hand data to Lua functions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvanta {

class ResourceManager;
class PanelManager;
class NetworkManager;
class SoundManager;
class GameManager;
class SDKManager;
class GoogleTranslationManager;
class LuaManager;
class ObjectPoolManager;
class TimerManager;

class LuaHelper {
  public:
    LuaHelper() = delete;

    // Each answers the manager registered under its key, or null.
    static ResourceManager* GetResManager();
    static PanelManager* GetPanelManager();
    static NetworkManager* GetNetManager();
    static SoundManager* GetSoundManager();
    static GameManager* GetGameManager();
    static SDKManager* GetSDKManager();
    static GoogleTranslationManager* GetGoogleTranslationManager();
    static LuaManager* GetLuaManager();
    static ObjectPoolManager* GetObjectPoolManager();
    static TimerManager* GetTimerManager();

    static std::vector<std::uint8_t> Utf8ToByte(const std::string& text);
    static std::string ByteToUtf8(const std::vector<std::uint8_t>& bytes);
    // Copies `len` bytes from src[srcStart] to dst[dstStart]; out of range is an error.
    static void ArrayCopy(const std::vector<std::uint8_t>& src, std::int64_t srcStart,
                          std::vector<std::uint8_t>& dst, std::int64_t dstStart, std::int64_t len);

    static void OnCallLuaFunc(const std::vector<std::uint8_t>& data,
                              const std::function<void(const std::vector<std::uint8_t>&)>& func);
    static void OnJsonCallFunc(const std::string& data,
                               const std::function<void(const std::string&)>& func);
};

}  // namespace corvanta
