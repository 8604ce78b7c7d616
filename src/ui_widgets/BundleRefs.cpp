/*
 * Hands bundle references back to the resource manager; held_ has one entry per reference, so a
 * bundle held twice must be released twice.
 */
#include "ui_widgets/BundleRefs.h"

#include <algorithm>

#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "resources/ResourceManager.h"

namespace corvanta {

void BundleRefs::GiveBack(const std::string& bundle) {
    if (bundle.empty()) return;
    if (auto* rm = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource))
        rm->UnloadAssetBundle(bundle, false);
}

void BundleRefs::Release(const std::string& bundle) {
    auto it = std::find(held_.begin(), held_.end(), bundle);
    if (it == held_.end()) return;
    held_.erase(it);
    GiveBack(bundle);
}

void BundleRefs::ReleaseAll() {
    // Moved out first, so held_ is already empty while the unload calls run.
    std::vector<std::string> held = std::move(held_);
    held_.clear();
    for (const std::string& b : held) GiveBack(b);
}

}  // namespace corvanta
