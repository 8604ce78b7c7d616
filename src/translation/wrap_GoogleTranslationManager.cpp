// Lua publication of the translation package: the GoogleTranslationManager, the helper with its
// cache, the language map, the token's character rules and the token self-test, all globals.
// The keyed interface's key is not published.
#include <optional>
#include <string>
#include <vector>

#include "core/Manager.h"
#include "platform/engine/scene/Component.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "translation/GoogleHelp.h"
#include "translation/GoogleLanguageMap.h"
#include "translation/GoogleTrans.h"
#include "translation/GoogleTranslationHelper.h"
#include "translation/GoogleTranslationManager.h"
#include "translation/GoogleTranslationSetting.h"
#include "translation/TranslationLua.h"

namespace corvanta {
namespace {

namespace lua = platform::lua;
using Fn = std::optional<lua::LuaFunction>;
using Texts = std::vector<std::string>;

// Turns an absent callback into a default-constructed function, because the manager's methods take
// a LuaFunction by value and not an optional one.
lua::LuaFunction Take(Fn fn) {
    return fn ? std::move(*fn) : lua::LuaFunction();
}

// fn(index, text); skipped once the state has closed.
GoogleTranslationHelper::FreeCallback FreeCallback(Fn fn) {
    // An absent or already closed function gives an empty callback, not a lambda around something
    // that can't be called.
    if (!fn || !fn->IsValid()) return {};
    return [fn = std::move(*fn)](std::int64_t index, const std::string& text) {
        // Checked again here because the answer can come many frames later (a free-mode request
        // may run for 20 seconds), and the state may have closed meanwhile.
        if (fn.IsValid()) fn.Call(index, text);
    };
}

// fn(index, texts or nil).
GoogleTranslationHelper::TransCallback TransCallback(Fn fn) {
    if (!fn || !fn->IsValid()) return {};
    return [fn = std::move(*fn)](std::int64_t index, const std::optional<Texts>& texts) {
        // An absent list is passed on as it is, so the script can tell a missing result from an
        // empty list.
        if (fn.IsValid()) fn.Call(index, texts);
    };
}

}  // namespace

// Lambdas are used where a C++ method is overloaded or takes a callback that must be converted
// first; the other members are bound directly.
void RegisterTranslationLua(platform::lua::LuaState& state) {
    auto globals = state.Globals();
    // Just the overloads with a Lua callback are published; those taking a HostCallback stay on
    // the C++ side.
    globals.Class<GoogleTranslationManager, Manager>("GoogleTranslationManager")
        .Method("TranslateText",
                [](GoogleTranslationManager& self, std::int64_t index, const std::string& text,
                   const std::string& sl, const std::string& tl,
                   Fn fn) { self.TranslateText(index, text, sl, tl, Take(std::move(fn))); })
        .Method("TranslateTextByURL",
                [](GoogleTranslationManager& self, std::int64_t index, const std::string& text,
                   const std::string& sl, const std::string& tl, const std::string& url, Fn fn) {
                    // The url keeps its place in the script's argument list, but the manager does
                    // not use it.
                    self.TranslateTextByURL(index, text, sl, tl, url, Take(std::move(fn)));
                })
        .Method("SetTranslateURL", &GoogleTranslationManager::SetTranslateURL)
        .Method("IsPending", &GoogleTranslationManager::IsPending);

    // FreeTrans and Trans are registered several times under one name. Their signatures differ in
    // the number of arguments (four without a source language, five with one), and the two longer
    // Trans forms differ in whether the fourth is a string or a list.
    globals.Class<GoogleTranslationHelper, platform::engine::Behaviour>("GoogleTranslationHelper")
        .Static("SetURL", &GoogleTranslationHelper::SetURL)
        .Static("FreeTrans",
                [](std::int64_t index, const std::string& tl, const std::string& text, Fn fn) {
                    // No failure callback is passed, so a script calling the helper directly hears
                    // nothing when a request fails. Through GoogleTranslationManager it would get
                    // an answer with false and an empty text.
                    GoogleTranslationHelper::FreeTrans(index, tl, text,
                                                       FreeCallback(std::move(fn)));
                })
        .Static("FreeTrans",
                [](std::int64_t index, const std::string& sl, const std::string& tl,
                   const std::string& text, Fn fn) {
                    GoogleTranslationHelper::FreeTrans(index, sl, tl, text,
                                                       FreeCallback(std::move(fn)));
                })
        .Static("Trans",
                [](std::int64_t index, const std::string& tl, const std::string& text, Fn fn) {
                    GoogleTranslationHelper::Trans(index, tl, text, TransCallback(std::move(fn)));
                })
        .Static("Trans",
                [](std::int64_t index, const std::string& sl, const std::string& tl,
                   const std::string& text, Fn fn) {
                    GoogleTranslationHelper::Trans(index, sl, tl, text,
                                                   TransCallback(std::move(fn)));
                })
        .Static("Trans",
                [](std::int64_t index, const std::string& sl, const std::string& tl,
                   std::optional<Texts> texts, Fn fn) {
                    // The list is optional, so a call without texts still reaches the helper,
                    // which receives an empty optional.
                    GoogleTranslationHelper::Trans(index, sl, tl, texts,
                                                   TransCallback(std::move(fn)));
                })
        .Method("Translate",
                [](GoogleTranslationHelper& self, std::int64_t index, const std::string& sl,
                   const std::string& tl, std::optional<Texts> texts,
                   Fn fn) { self.Translate(index, sl, tl, texts, TransCallback(std::move(fn))); })
        .Static("GetCache", &GoogleTranslationHelper::GetCache)
        .Static("DoCache", &GoogleTranslationHelper::DoCache)
        .Static("GetCacheKey", &GoogleTranslationHelper::GetCacheKey)
        .Static("CacheSize", &GoogleTranslationHelper::CacheSize);

    // Published as plain constants, so scripts can read the cache limit of 300 entries but can't
    // change the C++ value through them.
    globals.Class<GoogleTranslationSetting>("GoogleTranslationSetting")
        .Constant("ENABLE_CACHE", GoogleTranslationSetting::ENABLE_CACHE)
        .Constant("CACHE_MAX_LENGTH", GoogleTranslationSetting::CACHE_MAX_LENGTH);

    globals.Class<GoogleLanguageMap>("GoogleLanguageMap")
        .Static("GetMap",
                [] {
                    // Copied entry by entry into a fresh map, so a script that changes its table
                    // does not alter the C++ language map. If a name occurred twice, the last code
                    // would win.
                    std::map<std::string, std::string> map;
                    for (const auto& [name, code] : GoogleLanguageMap::GetMap()) map[name] = code;
                    return map;
                })
        .Static("Get", &GoogleLanguageMap::Get);

    // Lua strings hold UTF-8 bytes, while these rules count UTF-16 units, so each call converts
    // the whole text first. An index therefore counts units, not bytes: U+1F600 is four bytes in
    // the Lua string but takes two positions here.
    globals.Class<GoogleHelp>("GoogleHelp")
        .Static("charAt",
                [](const std::string& text, std::int64_t index) {
                    const char16_t unit = GoogleHelp::charAt(GoogleHelp::ToUtf16(text), index);
                    // The view points at the local unit, so the conversion has to happen before
                    // the lambda returns.
                    return GoogleHelp::ToUtf8(std::u16string_view(&unit, 1));
                })
        .Static("charCodeAt",
                [](const std::string& text, std::int64_t index) {
                    return GoogleHelp::charCodeAt(GoogleHelp::ToUtf16(text), index);
                })
        .Static("Number", [](const std::string& text) {
            return GoogleHelp::Number(GoogleHelp::ToUtf16(text));
        });

    // GetTK needs an instance and is wrapped to take the text alone, while GetTkk is called on the
    // class.
    globals.Class<GoogleTrans, platform::engine::Behaviour>("GoogleTrans")
        .Field("yuanwen", &GoogleTrans::yuanwen)
        .Field("tkk", &GoogleTrans::tkk)
        .Static("GetTkk", &GoogleTrans::GetTkk)
        .Method("GetTK",
                [](const GoogleTrans& self, const std::string& text) { return self.GetTK(text); })
        .Static("b", &GoogleTrans::b)
        .Property("lastTranslation", &GoogleTrans::LastTranslation);
}

}  // namespace corvanta
