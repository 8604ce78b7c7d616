// Util's text loads from bundles: the UI string table and JSON texts.
#include <exception>
#include <memory>

#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "platform/engine/Engine.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/engine/system/Log.h"
#include "platform/ui/TranslationSource.h"
#include "resources/ResourceManager.h"
#include "scripting/Util.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;

// Loads the uri's one text asset; `done` gets it (null when none came back) and the bundle
// name. Answers false when no request could be queued, after logging why.
bool LoadText(const std::string& uri,
              std::function<void(std::shared_ptr<eng::TextAsset>, const std::string&)> done) {
    std::string bundleName, assetName;
    Util::ParseBundleAssetURI(uri, bundleName, assetName, '@');
    ResourceManager* resources =
        AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    if (!eng::IsAlive(resources)) {
        eng::Log::Error("No resource manager to load " + uri);
        return false;
    }
    return resources->LoadAsset(
        eng::TextAsset::kTypeName, bundleName, {assetName}, "",
        [done, bundleName](const std::shared_ptr<eng::AssetBundle>&, const AssetList* objects,
                           const std::string&) {
            std::shared_ptr<eng::TextAsset> text;
            if (objects && !objects->empty())
                text = std::dynamic_pointer_cast<eng::TextAsset>(objects->front());
            done(std::move(text), bundleName);
        },
        {}, false);
}

// Calls `answer` on the next frame: a request that could not even be queued still answers
// (callers never wait forever), and like every asynchronous load it never answers inside the
// call that asked.
eng::Task AnswerNextFrame(std::function<void()> answer) {
    co_await eng::NextFrame{};
    try {
        answer();
    } catch (const std::exception& e) {
        eng::Log::Error(std::string("Asset load callback failed: ") + e.what());
    }
}

void AnswerLater(std::function<void()> answer) {
    eng::Engine::Current().StartTask(AnswerNextFrame(std::move(answer)));
}

void Release(const std::string& bundleName) {
    ResourceManager* resources =
        AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    if (eng::IsAlive(resources)) resources->UnloadAssetBundle(bundleName, false);
}

}  // namespace

void Util::GetLanguage(const std::string& uri, std::function<void()> func) {
    bool queued =
        LoadText(uri, [func](std::shared_ptr<eng::TextAsset> text, const std::string& bundleName) {
            if (text) {
                auto source = std::make_shared<platform::ui::TranslationSource>();
                std::string error;
                if (source->LoadXml(text->Text(), &error)) {
                    platform::ui::TranslationSource::Install(std::move(source));
                    loadFinish = true;
                } else {
                    eng::Log::Error("GetLanguage " + text->Name() + ": " + error);
                }
            }
            Release(bundleName);
            if (func) func();
        });
    if (!queued && func) AnswerLater(func);
}

void Util::GetjsonFile(const std::string& uri, std::function<void(const std::string&)> func) {
    bool queued =
        LoadText(uri, [func](std::shared_ptr<eng::TextAsset> text, const std::string& bundleName) {
            if (func) func(text ? text->Text() : std::string("{}"));
            Release(bundleName);
        });
    if (!queued && func) AnswerLater([func] { func("{}"); });
}

}  // namespace corvanta
