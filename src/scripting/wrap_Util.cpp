// Corvanta.Util for the scripts.
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/engine/EngineWrap.h"
#include "scripting/ScriptingLua.h"
#include "scripting/Util.h"

namespace corvanta {

// Publishes the collection, tween and camera classes the services above hand out
// (wrap_UtilValues.cpp).
void RegisterLua_UtilValueTypes(platform::lua::LuaState& state);

namespace {
namespace eng = platform::engine;

// The shake settings a script leaves out.
constexpr int kShakeVibrato = 10;
// Used with kShakeVibrato by the two short DOShakePosition forms, which also turn snapping off and
// fade-out on.
constexpr float kShakeRandomness = 90.0f;

// True for a whole number that fits a 32-bit int, which keeps the later static_cast<int> defined.
// 6.0 passes; 6.5 fails the trunc test and 2147483648.0 fails the range test. NaN fails because it
// never equals itself, and infinity fails the range.
bool IsInt32(double v) {
    return std::trunc(v) == v && v >= -2147483648.0 && v <= 2147483647.0;
}

// Scripts hold engine objects weakly: a bundle a script opens is kept here until it is unloaded
// (the script's `Unload`), as a bundle opened by the host's resource code is kept by that code.
std::shared_ptr<eng::AssetBundle> KeepOpened(std::shared_ptr<eng::AssetBundle> bundle) {
    // Lives as long as the program and is shared by all calls. These are strong references, so a
    // listed bundle object stays alive even when nothing else holds it.
    static std::vector<std::shared_ptr<eng::AssetBundle>> opened;
    // Bundles are swept only when another one is opened, so an unloaded bundle object stays in the
    // list until the next call.
    std::erase_if(opened, [](const auto& b) { return !b->IsLoaded(); });
    // A failed load gives null, which must stay out of the list because the sweep above
    // dereferences every entry. The null is still returned to the caller.
    if (bundle) opened.push_back(bundle);
    return bundle;
}

// Turns a mark given as a Lua string into the single char that Util takes. Only the first byte
// counts, so "#x" gives '#', and an empty string gives the fallback.
char MarkOf(const std::string& s, char fallback) {
    return s.empty() ? fallback : s[0];
}
}  // namespace

// Publishes Util in the Corvanta module as static functions and properties, then adds the
// collection classes. Functions whose C++ signature suits Lua are bound directly. The others go
// through lambdas that fill in left-out arguments, turn out parameters into results, or pick a C++
// overload. Several names are registered more than once with different parameters.
void RegisterLua_Util(platform::lua::LuaState& state) {
    using Values = std::vector<platform::lua::LuaValue>;
    // These properties have getters and no setters, so scripts can read them but not assign them.
    // Each read asks Util again and does not return a stored copy.
    state.Module("Corvanta")
        .Class<Util>("Util")
        .StaticProperty("DataPath", [] { return Util::DataPath(); })
        .StaticProperty("NetAvailable", [] { return Util::NetAvailable(); })
        .StaticProperty("IsWifi", [] { return Util::IsWifi(); })
        .StaticProperty("loadFinish", [] { return Util::loadFinish; })
        .Static("LoadABFromFile",
                [](const std::string& name, bool fromPkg) {
                    // Without KeepOpened nothing here would hold the bundle once this call
                    // returns, since the script's own hold on it is weak.
                    return KeepOpened(Util::LoadABFromFile(name, fromPkg));
                })
        .Static("GetABFileURI", &Util::GetABFileURI)
        // Out parameters come back as results: bundle, asset[, sub-asset].
        .Static("ParseBundleAssetURI",
                [](const std::string& uri, const std::string& mark, const std::string& subMark) {
                    // Locals take the out parameters, and the tuple gives them to Lua as separate
                    // results in this order.
                    std::string bundle, asset, sub;
                    // An empty mark means the usual one: '@' between bundle and asset, '$' before
                    // the sub-asset.
                    Util::ParseBundleAssetURI(uri, bundle, asset, sub, MarkOf(mark, '@'),
                                              MarkOf(subMark, '$'));
                    return std::make_tuple(bundle, asset, sub);
                })
        .Static("ParseBundleAssetURI",
                [](const std::string& uri) {
                    std::string bundle, asset;
                    // The short form has no sub-asset result and a fixed '@'. A script with its
                    // own mark must use the form with three arguments, as there is none with just
                    // a uri and one mark.
                    Util::ParseBundleAssetURI(uri, bundle, asset, '@');
                    return std::make_tuple(bundle, asset);
                })
        .Static("GetBundleAssetURI",
                [](const std::string& uri, const std::string& mark) {
                    // An empty mark falls back to '@', as in ParseBundleAssetURI.
                    return Util::GetBundleAssetURI(uri, MarkOf(mark, '@'));
                })
        .Static("HasExABFile",
                [](const std::string& uri, const std::string& mark, const std::string& subMark) {
                    // Both marks must be passed here, but either may be empty to get its default.
                    return Util::HasExABFile(uri, MarkOf(mark, '@'), MarkOf(subMark, '$'));
                })
        .Static("isExAssetResource", &Util::isExAssetResource)
        .Static("LoadExAssetsConfig", &Util::LoadExAssetsConfig)
        .Static("GetRelativePath", &Util::GetRelativePath)
        .Static("CheckRuntimeFile", &Util::CheckRuntimeFile)
        .Static("CheckEnvironment", &Util::CheckEnvironment)
        .Static("FileExists", &Util::FileExists)
        .Static("DirExists", &Util::DirExists)
        .Static("FileDelete", &Util::FileDelete)
        .Static("GetFileText", &Util::GetFileText)
        .Static("DelDir", &Util::DelDir)
        .Static("MakePathExist", &Util::MakePathExist)
        .Static("CopyDir", &Util::CopyDir)
        .Static("GetFileLength", &Util::GetFileLength)
        .Static("GetFileContent", &Util::GetFileContent)
        .Static("PrintLogToFile", &Util::PrintLogToFile)
        .Static("md5", &Util::md5)
        .Static("md5file", &Util::md5file)
        .Static("ConvertToUtf8Str", &Util::ConvertToUtf8Str)
        .Static("GetLanguage",
                [](const std::string& uri, std::function<void()> func) {
                    // The form below passes an empty std::function when the script gives no
                    // callback.
                    Util::GetLanguage(uri, std::move(func));
                })
        .Static("GetLanguage", [](const std::string& uri) { Util::GetLanguage(uri, {}); })
        .Static("GetjsonFile",
                [](const std::string& uri, std::function<void(const std::string&)> func) {
                    // Unlike GetLanguage, this has no form without the callback.
                    Util::GetjsonFile(uri, std::move(func));
                })
        .Static("CallMethod",
                [](const std::string& module, const std::string& func, Values args)
                    -> std::optional<Values> { return Util::CallMethod(module, func, args); })
        .Static("CallMethod",
                [](const std::string& module, const std::string& func) -> std::optional<Values> {
                    // No arguments is the same as an empty list. The return type is spelled out on
                    // both forms so that a call without a result can reach Lua as an empty
                    // optional.
                    return Util::CallMethod(module, func, {});
                })
        .Static("ClearMemory", &Util::ClearMemory)
        .Static("Log", &Util::Log)
        .Static("LogWarning", &Util::LogWarning)
        .Static("LogError", &Util::LogError)
        .Static("PlatformID", &Util::PlatformID)
        .Static("SystemFontName", &Util::SystemFontName)
        // --- values ---
        .Static("Int", &Util::Int)
        .Static("Long", &Util::Long)
        .Static("Float", &Util::Float)
        // Lua has one number type: two whole numbers ask for an integer, anything else for a
        // float.
        .Static("Random",
                [](double min, double max) -> double {
                    // Both ends must be whole for the integer overload. 1 and 6 use it, while 1
                    // and 6.5 use the float one. 0.0 and 1.0 also count as whole, so a script that
                    // asks for a value between them gets the integer overload.
                    if (IsInt32(min) && IsInt32(max))
                        return Util::Random(static_cast<int>(min), static_cast<int>(max));
                    // Whole numbers outside the int range, such as 3000000000, also end up here
                    // and are rounded to float precision.
                    return Util::Random(static_cast<float>(min), static_cast<float>(max));
                })
        .Static("Uid", &Util::Uid)
        .Static("GetTime", &Util::GetTime)
        // --- collections ---
        .Static("ListString", &Util::ListString)
        .Static("ListStringToList", &Util::ListStringToList)
        .Static("GetListFromDict", &Util::GetListFromDict)
        .Static("GetObjectFromDict", &Util::GetObjectFromDict)
        .Static("NewStringDict", &Util::NewStringDict)
        .Static("NewIntDict", &Util::NewIntDict)
        // --- scene objects (component types by name, last) ---
        .Static("Child",
                [](eng::SceneObject* go, const std::string& path) { return Util::Child(go, path); })
        .Static("Child",
                [](eng::Transform* go, const std::string& path) { return Util::Child(go, path); })
        .Static("Peer",
                [](eng::SceneObject* go, const std::string& path) { return Util::Peer(go, path); })
        .Static("Peer",
                [](eng::Transform* go, const std::string& path) { return Util::Peer(go, path); })
        .Static("ClearChild", &Util::ClearChild)
        .Static("Get",
                [](eng::SceneObject* go, const std::string& path, std::string_view type) {
                    // The three forms of Get differ only in what the search starts from: a scene
                    // object, a transform or a component. The component type is given by name
                    // because a script cannot supply a C++ template argument.
                    return platform::lua::ComponentRef{Util::Get(go, path, type)};
                })
        .Static("Get",
                [](eng::Transform* go, const std::string& path, std::string_view type) {
                    return platform::lua::ComponentRef{Util::Get(go, path, type)};
                })
        .Static("Get",
                [](eng::Component* go, const std::string& path, std::string_view type) {
                    return platform::lua::ComponentRef{Util::Get(go, path, type)};
                })
        .Static("Add",
                [](eng::SceneObject* go, std::string_view type) {
                    // Takes the type by name as Get does, but has only the scene object form.
                    return platform::lua::ComponentRef{Util::Add(go, type)};
                })
        .Static("LoadAsset",
                [](const std::string& uri, std::optional<bool> withExt, std::optional<bool> resRoot,
                   std::optional<std::string> type) {
                    // Scripts give the type last so that it can be left out, but Util takes it
                    // first. LoadAsset(uri) in Lua becomes Util::LoadAsset("", uri, false, false).
                    return Util::LoadAsset(type.value_or(""), uri, withExt.value_or(false),
                                           resRoot.value_or(false));
                })
        .Static("LoadAllAsset",
                [](const std::string& uri, std::optional<bool> withExt, std::optional<bool> resRoot,
                   std::optional<std::string> type) {
                    // Same argument order and defaults as LoadAsset.
                    return Util::LoadAllAsset(type.value_or(""), uri, withExt.value_or(false),
                                              resRoot.value_or(false));
                })
        .Static(
            "LoadSubAsset",
            [](const std::string& uri, const std::string& subAssets, std::optional<bool> withExt,
               std::optional<bool> resRoot, std::optional<std::string> type) {
                // The sub-asset name is required and stays right after the uri; the rest defaults
                // as in LoadAsset.
                return Util::LoadSubAsset(type.value_or(""), uri, subAssets,
                                          withExt.value_or(false), resRoot.value_or(false));
            })
        .Static("GetFieldChecker", &Util::GetFieldChecker)
        .Static("GetTouchDispacher",
                [] { return platform::lua::ComponentRef{Util::GetTouchDispacher()}; })
        // --- tweens ---
        .Static("DOMove", &Util::DOMove)
        .Static("DOScale", &Util::DOScale)
        .Static("DOOrthoSize", &Util::DOOrthoSize)
        .Static("DORotate", &Util::DORotate)
        .Static("DOBlendableMoveBy",
                [](eng::Transform* t, const eng::Vector3& by, float duration,
                   std::optional<bool> snapping) {
                    // A left-out snapping means false.
                    return Util::DOBlendableMoveBy(t, by, duration, snapping.value_or(false));
                })
        .Static("DOBlendableRotateBy", &Util::DOBlendableRotateBy)
        // Strength as one number for every axis or as a vector; the settings after it may be
        // left out together.
        .Static("DOShakePosition", &Util::DOShakePosition)
        .Static("DOShakePosition",
                [](eng::Transform* t, float duration, float strength, int vibrato, float randomness,
                   bool snapping, bool fadeOut) {
                    // One number is spread over the three axes, so a strength of 2 becomes the
                    // vector (2, 2, 2).
                    return Util::DOShakePosition(t, duration,
                                                 eng::Vector3(strength, strength, strength),
                                                 vibrato, randomness, snapping, fadeOut);
                })
        .Static("DOShakePosition",
                [](eng::Transform* t, float duration, const eng::Vector3& strength) {
                    // The settings can only be left out all together: no form here takes a vibrato
                    // without the randomness, snapping and fade-out that follow it.
                    return Util::DOShakePosition(t, duration, strength, kShakeVibrato,
                                                 kShakeRandomness, false, true);
                })
        .Static("DOShakePosition",
                [](eng::Transform* t, float duration, float strength) {
                    // Combines both shortcuts, a single strength for every axis and the default
                    // settings.
                    return Util::DOShakePosition(t, duration,
                                                 eng::Vector3(strength, strength, strength),
                                                 kShakeVibrato, kShakeRandomness, false, true);
                })
        .Static("DOComplete", &Util::DOComplete)
        .Static("DOKill", [](eng::Component* target, std::optional<bool> complete) {
            // A left-out complete means false.
            return Util::DOKill(target, complete.value_or(false));
        });
    // Publishes UtilList and UtilDict into the same state. Without this call a script could
    // receive a collection from Util whose class this registration never made known to Lua.
    RegisterLua_UtilValueTypes(state);
}

}  // namespace corvanta
