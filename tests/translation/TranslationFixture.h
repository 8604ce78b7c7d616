// A development server on loopback as the translation service and the game's back end, the
// endpoint settings pointed at it, and a language map among the built-in resources.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/AppConst.h"
#include "core/EndpointSettings.h"
#include "devserver/HttpService.h"
#include "platform/engine/assets/Resources.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/web/WebRequestSystem.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"
#include "translation/GoogleLanguageMap.h"
#include "translation/GoogleTranslationHelper.h"

namespace corvanta::test {

class TranslationTest : public EngineTest {
  protected:
    void SetUp() override {
        server = std::make_unique<devserver::HttpService>(devserver::HttpOptions{});
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
        WriteSettings("");
        std::filesystem::create_directories(tmp.path() / "Resources");
        std::ofstream(tmp.path() / "Resources/GoogleLanguageMap.txt")
            << "English, en\nChinese Simplified, zh-CN\n\nChinese Traditional,zh-TW\n"
               "French ,fr\nNorwegian Bokmal, no\nbroken line\n";
        platform::engine::Application::SetDataPath(tmp.str());
        GoogleLanguageMap::Reset();
        GoogleTranslationHelper::ClearCache();
        GoogleTranslationHelper::SetURL("");
    }
    void TearDown() override {
        engine.reset();  // aborts the transfers in flight and forgets the built-in resources
        server->Stop();
        AppConst::ResetEndpoints();
    }

    // The built-in settings with the back end (S2, the default channel's) and every
    // translation address on the server.
    void WriteSettings(const std::string& apiKey, const std::string& keyed = "") {
        auto json = nlohmann::json::parse(EmbeddedEndpointsJson());
        const std::string base = server->BaseUrl();
        json["sdk"]["S2"] = base;
        json["translation"] = {{"page", base + devserver::TranslationService::kPagePath},
                               {"web", base},
                               {"public", base},
                               {"keyed", keyed.empty() ? base : keyed},
                               {"apiKey", apiKey}};
        const auto path = tmp.path() / "endpoints.json";
        std::ofstream(path) << json.dump();
        ASSERT_TRUE(AppConst::LoadEndpoints(path.string()));
    }

    std::size_t Count(const std::string& path) const { return server->CountRequests("GET", path); }
    // The parameter of the last request to `path`.
    std::string LastParam(const std::string& path, const std::string& name) const {
        std::string value;
        for (const auto& r : server->Requests())
            if (r.path == path)
                if (auto it = r.params.find(name); it != r.params.end()) value = it->second;
        return value;
    }

    TempDir tmp;
    std::unique_ptr<devserver::HttpService> server;
};

}  // namespace corvanta::test
