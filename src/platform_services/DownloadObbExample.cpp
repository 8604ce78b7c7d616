/*
 * Two Android-only steps that share no state: OnStart looks for the main expansion file and may
 * begin a fetch, while doRestart reaches the activity through Java handles.
 */
#include "platform_services/DownloadObbExample.h"

#include "platform/device/AndroidBridge.h"
#include "platform/device/ExpansionFiles.h"
#include "platform/engine/system/Application.h"

namespace corvanta {

namespace eng = platform::engine;
namespace device = platform::device;

void DownloadObbExample::OnStart() {
    if (!eng::Application::IsAndroid()) return;
    std::optional<std::string> folder = device::ExpansionFiles::GetExpansionFilePath();
    // No folder means no fetch either, not just no lookup.
    if (!folder) return;
    if (!device::ExpansionFiles::GetMainOBBPath(*folder)) device::ExpansionFiles::FetchOBB();
}

void DownloadObbExample::doRestart(int delay) {
    if (!eng::Application::IsAndroid()) return;
    device::AndroidJavaClass jc(device::AndroidBridge::kPlayerClass);
    if (!jc.Valid()) return;
    device::AndroidJavaObject activity = jc.GetStaticObject("currentActivity");
    // An invalid activity skips only this call; both handles are still disposed below.
    if (activity.Valid()) activity.Call("doRestart", {delay});
    activity.Dispose();
    jc.Dispose();
}

}  // namespace corvanta
