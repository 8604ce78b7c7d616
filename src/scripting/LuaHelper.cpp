/*
 * Gives scripts static access to the registered managers and a few helpers for byte arrays and
 * callbacks. The getters go through one template that asks the facade anew on each call, so no
 * manager pointer is kept here. The conversions copy raw bytes, and the two callback helpers run
 * the given function synchronously before they return.
 */
#include "scripting/LuaHelper.h"

#include <stdexcept>

#include "core/AppFacade.h"
#include "core/GameManager.h"
#include "core/ManagerName.h"
#include "core/NetworkManager.h"
#include "core/ObjectPoolManager.h"
#include "core/TimerManager.h"
#include "media/SoundManager.h"
#include "platform/engine/Log.h"
#include "platform_services/SDKManager.h"
#include "resources/ResourceManager.h"
#include "scripting/LuaManager.h"
#include "scripting/PanelManager.h"
#include "translation/GoogleTranslationManager.h"

namespace corvanta {
namespace {
// The key picks the manager and T the type it is returned as, so a getter must pair a ManagerName
// with the class registered under it; the compiler cannot check that pairing.
template <class T>
T* Get(const char* key) {
    return AppFacade::Instance().GetManager<T>(key);
}
}  // namespace

ResourceManager* LuaHelper::GetResManager() {
    return Get<ResourceManager>(ManagerName::Resource);
}
PanelManager* LuaHelper::GetPanelManager() {
    return Get<PanelManager>(ManagerName::Panel);
}
NetworkManager* LuaHelper::GetNetManager() {
    return Get<NetworkManager>(ManagerName::Network);
}
SoundManager* LuaHelper::GetSoundManager() {
    return Get<SoundManager>(ManagerName::Sound);
}
GameManager* LuaHelper::GetGameManager() {
    return Get<GameManager>(ManagerName::Game);
}
SDKManager* LuaHelper::GetSDKManager() {
    return Get<SDKManager>(ManagerName::SDK);
}
GoogleTranslationManager* LuaHelper::GetGoogleTranslationManager() {
    return Get<GoogleTranslationManager>(ManagerName::GoogleTranslation);
}
LuaManager* LuaHelper::GetLuaManager() {
    return Get<LuaManager>(ManagerName::Lua);
}
ObjectPoolManager* LuaHelper::GetObjectPoolManager() {
    return Get<ObjectPoolManager>(ManagerName::ObjectPool);
}
TimerManager* LuaHelper::GetTimerManager() {
    return Get<TimerManager>(ManagerName::Timer);
}

// Copies byte by byte without conversion or validation, so the length counts bytes, not
// characters: a UTF-8 "é" gives two, 0xC3 and 0xA9.
std::vector<std::uint8_t> LuaHelper::Utf8ToByte(const std::string& text) {
    return {text.begin(), text.end()};
}

// The exact inverse of Utf8ToByte: zero bytes are kept and do not end the text, and malformed
// sequences pass through unchanged.
std::string LuaHelper::ByteToUtf8(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

void LuaHelper::ArrayCopy(const std::vector<std::uint8_t>& src, std::int64_t srcStart,
                          std::vector<std::uint8_t>& dst, std::int64_t dstStart, std::int64_t len) {
    // The sign tests run before the casts, so both operands are at most 2^63-1 and their unsigned
    // sum cannot wrap. With size 10 and start 6, a length of 4 ends at 10 and fits, while 5 ends
    // at 11 and fails; start 10 with length 0 is accepted.
    auto fits = [](std::int64_t start, std::int64_t n, std::size_t size) {
        return start >= 0 && n >= 0 &&
               static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(n) <= size;
    };
    // Both ranges are checked before the first byte moves, so a rejected call leaves dst
    // unchanged.
    if (!fits(srcStart, len, src.size()) || !fits(dstStart, len, dst.size()))
        throw std::out_of_range("ArrayCopy: the range lies outside the arrays");
    std::copy(src.begin() + srcStart, src.begin() + srcStart + len, dst.begin() + dstStart);
}

void LuaHelper::OnCallLuaFunc(const std::vector<std::uint8_t>& data,
                              const std::function<void(const std::vector<std::uint8_t>&)>& func) {
    // An empty function is skipped but the length is still logged; if the function throws, the log
    // line is not reached.
    if (func) func(data);
    platform::engine::Log::Warning("OnCallLuaFunc length:>>" + std::to_string(data.size()));
}

void LuaHelper::OnJsonCallFunc(const std::string& data,
                               const std::function<void(const std::string&)>& func) {
    // Logged before the call, unlike in OnCallLuaFunc, so the data is on record even if the
    // function throws. The size is in bytes.
    platform::engine::Log::Warning("OnJsonCallback data:>>" + data + " lenght:>>" +
                                   std::to_string(data.size()));
    if (func) func(data);
}

}  // namespace corvanta
