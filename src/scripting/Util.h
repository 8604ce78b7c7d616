// Small static services for the host and the scripts: files, bundle paths, text resources and
// calls into Lua by module and function name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/lua/LuaValue.h"

namespace corvanta::platform::engine {
class AssetBundle;
}

// What the value, collection, scene-object and tween services below work with.
#include <cstdint>
#include <string_view>

#include "platform/engine/math/Vector3.h"
#include "platform/engine/scene/Component.h"
#include "platform/tween/Tween.h"
#include "scripting/UtilDict.h"
#include "scripting/UtilList.h"

namespace corvanta::platform::engine {
class Asset;
class Camera;
class SceneObject;
class Transform;
}  // namespace corvanta::platform::engine

namespace corvanta {

class Util {
  public:
    Util() = delete;

    // --- paths and bundles ---
    static std::string DataPath();  // the persistent data folder
    // Opens a bundle synchronously: the persistent "/StreamingAssets/" copy, then "/ExAssets/",
    // then the shipped folder (only the shipped one when `fromPkg`). Null when missing.
    static std::shared_ptr<platform::engine::AssetBundle> LoadABFromFile(
        const std::string& bundleName, bool fromPkg);
    static std::string GetABFileURI(const std::string& bundleName);
    static void ParseBundleAssetURI(const std::string& uri, std::string& bundleName,
                                    std::string& assetName, std::string& subAssetName, char mark,
                                    char subMark);
    // Always splits at '@' and '$', whatever `mark` says, and drops the sub-asset.
    static void ParseBundleAssetURI(const std::string& uri, std::string& bundleName,
                                    std::string& assetName, char mark);
    static std::string GetBundleAssetURI(const std::string& uri, char mark);
    static bool HasExABFile(const std::string& uri, char mark, char subMark);
    static bool isExAssetResource(const std::string& key);
    static void LoadExAssetsConfig(const std::string& folder);
    static std::string GetRelativePath();
    static int CheckRuntimeFile();
    // Whether the host may start. This build has no precondition to check.
    static bool CheckEnvironment();

    // --- files and folders ---
    static bool FileExists(const std::string& path);
    static bool DirExists(const std::string& path);
    static void FileDelete(const std::string& path);
    static std::string GetFileText(const std::string& path);
    static void DelDir(const std::string& path, bool recursive);
    static void MakePathExist(const std::string& path);
    static void CopyDir(const std::string& from, const std::string& to);
    static std::string GetFileLength(const std::string& path);
    static std::string GetFileContent(const std::string& path);
    static void PrintLogToFile(const std::string& content, const std::string& fileName);
    static std::string md5(const std::string& source);
    static std::string md5file(const std::string& path);
    static std::string ConvertToUtf8Str(const std::string& text);

    // --- text resources from bundles (answer on a later frame) ---
    static void GetLanguage(const std::string& uri, std::function<void()> func);
    static void GetjsonFile(const std::string& uri, std::function<void(const std::string&)> func);

    // --- calls into Lua and housekeeping ---
    // module + "." + func through the Lua manager's CallFunction; nothing when there is no Lua
    // manager (or no such function).
    static std::optional<std::vector<platform::lua::LuaValue>> CallMethod(
        const std::string& module, const std::string& func,
        const std::vector<platform::lua::LuaValue>& args);
    static void ClearMemory();
    static void Log(const std::string& text);
    static void LogWarning(const std::string& text);
    static void LogError(const std::string& text);

    // --- device information ---
    static bool NetAvailable();
    static bool IsWifi();
    static int PlatformID();
    static std::string SystemFontName();

    // Set when a translation text has been installed by GetLanguage.
    static bool loadFinish;
    // Never filled.
    static std::map<std::string, bool> exAssetDir;

    // =========================================================================================
    // Values, collections, scene objects and tweens
    // =========================================================================================

    // --- values ---
    // The number a script value stands for: numbers as they are, texts parsed as decimal
    // numbers (surrounding blanks allowed); fractions round to the nearest integer, ties to the
    // even one. Anything else, and results outside the type's range, are errors
    // (std::invalid_argument / std::out_of_range).
    static int Int(const platform::lua::LuaValue& o);
    static std::int64_t Long(const platform::lua::LuaValue& o);
    // The value as a single-precision number rounded to 2 decimals (ties to the even digit),
    // answered as the double nearest that decimal, so that 0.125 reads back as exactly 0.12.
    static double Float(const platform::lua::LuaValue& o);
    // The engine's random numbers: integers from min up to but excluding max; floats from min
    // to max, both included.
    static int Random(int min, int max);
    static float Random(float min, float max);
    // The text after the last '_' (all of it when there is none).
    static std::string Uid(const std::string& uid);
    // Whole milliseconds since 1970-01-01 00:00:00 UTC.
    static std::int64_t GetTime();

    // --- collections ---
    static std::shared_ptr<UtilList> ListString();
    // A new list of objects with the same strings in order.
    static std::shared_ptr<UtilList> ListStringToList(const UtilList& list);
    // The entry as a list: a list entry itself, or a new list of the items of an array table.
    // A missing key, or an entry that is no list, is an error.
    static std::shared_ptr<UtilList> GetListFromDict(const UtilDict& dict, const std::string& key);
    // The entry as it is; a missing key is an error.
    static platform::lua::LuaValue GetObjectFromDict(const UtilDict& dict, const std::string& key);
    static std::shared_ptr<UtilDict> NewStringDict();
    static std::shared_ptr<UtilDict> NewIntDict();

    // --- scene objects ---
    // The object at the '/'-separated relative `path` below `go` (or below the parent of `go`
    // for Peer); null for a null `go` or when there is none.
    static platform::engine::SceneObject* Child(platform::engine::SceneObject* go,
                                                const std::string& path);
    static platform::engine::SceneObject* Child(platform::engine::Transform* go,
                                                const std::string& path);
    static platform::engine::SceneObject* Peer(platform::engine::SceneObject* go,
                                               const std::string& path);
    static platform::engine::SceneObject* Peer(platform::engine::Transform* go,
                                               const std::string& path);
    // Destroys every child object, from the last to the first; nothing for null.
    static void ClearChild(platform::engine::Transform* transform);
    // The T on the child at `path`: null for a null `go` or a missing child in the object and
    // transform forms; the component form insists on both and raises (std::invalid_argument).
    template <class T>
    static T* Get(platform::engine::SceneObject* go, const std::string& path) {
        return static_cast<T*>(FindOnChild(go, path, &IsOf<T>));
    }
    template <class T>
    static T* Get(platform::engine::Transform* go, const std::string& path) {
        return static_cast<T*>(FindOnChild(go, path, &IsOf<T>));
    }
    template <class T>
    static T* Get(platform::engine::Component* go, const std::string& path) {
        return static_cast<T*>(FindOnChildStrict(go, path, &IsOf<T>));
    }
    // The same with a registered component type name, for the scripts.
    static platform::engine::Component* Get(platform::engine::SceneObject* go,
                                            const std::string& path, std::string_view typeName);
    static platform::engine::Component* Get(platform::engine::Transform* go,
                                            const std::string& path, std::string_view typeName);
    static platform::engine::Component* Get(platform::engine::Component* go,
                                            const std::string& path, std::string_view typeName);
    // Destroys every T already on the object, then adds a new T and answers it; null for null.
    template <class T>
    static T* Add(platform::engine::SceneObject* go) {
        return static_cast<T*>(Replace(
            go, &IsOf<T>, [] { return std::make_shared<T>(); }, T::kTypeName));
    }
    // By registered type name; null (with a warning) for a name no component type has.
    static platform::engine::Component* Add(platform::engine::SceneObject* go,
                                            std::string_view typeName);
    // Built-in resources by path (`withExt` and `resRoot` are not used): the asset of the type
    // ("" for any), every such asset at the path, or the first of them named `subAssets`.
    // They serve builds that read assets from the game folder instead of bundles.
    static std::shared_ptr<platform::engine::Asset> LoadAsset(std::string_view typeName,
                                                              const std::string& uri, bool withExt,
                                                              bool resRoot);
    static std::vector<std::shared_ptr<platform::engine::Asset>> LoadAllAsset(
        std::string_view typeName, const std::string& uri, bool withExt, bool resRoot);
    static std::shared_ptr<platform::engine::Asset> LoadSubAsset(std::string_view typeName,
                                                                 const std::string& uri,
                                                                 const std::string& subAssets,
                                                                 bool withExt, bool resRoot);
    // Whether the published class of the host object `instance` has a property `name` whose
    // value on it is not nil. False for values that are not host objects.
    static bool GetFieldChecker(const platform::lua::LuaValue& instance, const std::string& name);
    // The map's touch dispatcher: the cached one while it exists, else the one on the root
    // object "mapMgr" (then cached); null when there is none.
    static platform::engine::Component* GetTouchDispacher();
    static platform::engine::Handle<platform::engine::Component> luaTouch;

    // --- tweens (linear; the transform, camera or component is the tween's target) ---
    // `callback` runs after every update of the tween. Null target: no tween, null answered.
    static platform::tween::TweenPtr DOMove(platform::engine::Transform* transform,
                                            const platform::engine::Vector3& end, float duration,
                                            std::function<void()> callback);
    static platform::tween::TweenPtr DOScale(platform::engine::Transform* transform,
                                             const platform::engine::Vector3& end, float duration,
                                             std::function<void()> callback);
    static platform::tween::TweenPtr DOOrthoSize(platform::engine::Camera* camera, int end,
                                                 float duration, std::function<void()> callback);
    static platform::tween::TweenPtr DORotate(platform::engine::Transform* transform,
                                              const platform::engine::Vector3& end, float duration);
    // `snapping` is accepted and not used.
    static platform::tween::TweenPtr DOBlendableMoveBy(platform::engine::Transform* transform,
                                                       const platform::engine::Vector3& by,
                                                       float duration, bool snapping);
    static platform::tween::TweenPtr DOBlendableRotateBy(platform::engine::Transform* transform,
                                                         const platform::engine::Vector3& by,
                                                         float duration);
    static platform::tween::TweenPtr DOShakePosition(platform::engine::Transform* transform,
                                                     float duration,
                                                     const platform::engine::Vector3& strength,
                                                     int vibrato, float randomness, bool snapping,
                                                     bool fadeOut);
    // Completes the target's running tweens at once without their completion callbacks;
    // answers how many there were.
    static int DOComplete(platform::engine::Component* target);
    // Kills the target's tweens (completing them first when `complete`); answers how many.
    static int DOKill(platform::engine::Component* target, bool complete);

  private:
    using ComponentTest = std::function<bool(const platform::engine::Component&)>;
    template <class T>
    static bool IsOf(const platform::engine::Component& c) {
        return dynamic_cast<const T*>(&c) != nullptr;
    }
    static platform::engine::Component* FindOnChild(platform::engine::SceneObject* go,
                                                    const std::string& path,
                                                    const ComponentTest& is);
    static platform::engine::Component* FindOnChild(platform::engine::Transform* go,
                                                    const std::string& path,
                                                    const ComponentTest& is);
    static platform::engine::Component* FindOnChildStrict(platform::engine::Component* go,
                                                          const std::string& path,
                                                          const ComponentTest& is);
    static platform::engine::Component* Replace(
        platform::engine::SceneObject* go, const ComponentTest& is,
        const std::function<std::shared_ptr<platform::engine::Component>()>& make,
        std::string_view typeName);
};

}  // namespace corvanta
