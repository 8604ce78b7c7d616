// Util's value conversions, collections, scene-object helpers and tween shortcuts.
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "platform/engine/assets/Resources.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Random.h"
#include "platform/engine/system/Strings.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaException.h"
#include "platform/lua/LuaObject.h"
#include "platform/lua/LuaStack.h"
#include "platform/lua/LuaTable.h"
#include "platform/tween/Tweens.h"
#include "scripting/Util.h"

namespace corvanta {
namespace {

using corvanta::platform::engine::Trim;

namespace eng = platform::engine;
namespace lua = platform::lua;
namespace tw = platform::tween;
using lua::LuaValue;

// The name the dispatcher component of the map is registered under, and the root object that
// carries it.
constexpr std::string_view kTouchDispatcherType = "LuaTouchDispatcher";
// The leading slash belongs to the path handed to SceneObject::Find in GetTouchDispacher.
constexpr std::string_view kMapManagerPath = "/mapMgr";

// Being noreturn lets NumberOf end with this call and no return value. Only a string's own text is
// quoted in the message.
[[noreturn]] void NotANumber(const char* what, const LuaValue& o) {
    std::string shown = o.IsString() ? "'" + o.AsString() + "'" : std::string("the value");
    throw std::invalid_argument(std::string(what) + ": " + shown +
                                " is not a number or a numeric text");
}

// A decimal number text: optional sign, digits with an optional fraction, optional exponent.
// Hexadecimal, infinities and NaN are refused.
std::optional<double> ParseDecimal(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    // from_chars ignores the locale, so the decimal separator is a point on every machine. It does
    // not accept a leading plus sign, which is why one is stripped above.
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Parsing stops at the first character that does not fit, so "12abc" yields 12 with text left
    // over and is refused by the end test. The words "inf" and "nan" do parse, which is why the
    // finite test is needed; "1e999" already fails with a range error.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Gives a finite double or throws, so the callers that round or compare never meet NaN or an
// infinity.
double NumberOf(const char* what, const LuaValue& o) {
    if (o.IsNumber()) {
        if (!std::isfinite(o.AsNumber())) NotANumber(what, o);
        return o.AsNumber();
    }
    if (o.IsString()) {
        if (auto v = ParseDecimal(o.AsString())) return *v;
    }
    NotANumber(what, o);
}

// Nearest integer, halves to the even neighbour, whatever the floating-point rounding mode.
double RoundHalfEven(double v) {
    const double lower = std::floor(v);
    const double diff = v - lower;
    if (diff < 0.5) return lower;
    if (diff > 0.5) return lower + 1.0;
    // An exact tie goes to whichever neighbour is even: 2.5 has lower 2 and stays 2, 3.5 has lower
    // 3 and becomes 4, and -2.5 has lower -3 and becomes -2.
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

// Texts that are plain integers are converted directly; numbers and other numeric texts go through
// a double and are rounded half to even. Thus "9007199254740993" survives exactly for Long, while
// "2.5" stops at the point, falls through to the double path and gives 2.
template <class I>
I ToInteger(const char* what, const LuaValue& o) {
    // Integer texts are read exactly, beyond the 53 bits a double carries.
    if (o.IsString()) {
        std::string_view text = Trim(o.AsString());
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        I exact = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), exact);
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return exact;
        // A whole integer text that is too big, such as "3000000000" for a 32-bit result, is
        // reported here with its text instead of being tried again as a double.
        if (ec == std::errc::result_out_of_range && end == text.data() + text.size())
            throw std::out_of_range(std::string(what) + ": '" + o.AsString() + "' is out of range");
    }
    const double r = RoundHalfEven(NumberOf(what, o));
    // 2^31 and 2^63 are exact doubles; the lowest value is one too.
    const double limit = std::ldexp(1.0, std::numeric_limits<I>::digits);
    // The upper bound is exclusive because the largest integer is one below the limit. The test
    // runs on the rounded value: for 32 bits 2147483647.4 passes as 2147483647, while 2147483647.5
    // rounds to 2147483648 and is refused. It must come before the cast, which is undefined for a
    // double outside the integer's range.
    if (!(r >= -limit && r < limit))
        throw std::out_of_range(std::string(what) + ": the value is out of range");
    return static_cast<I>(r);
}

// Child, Peer and FindOnChildStrict all resolve their paths here. A dead parent and a path that
// leads nowhere both give null.
eng::SceneObject* ChildOf(eng::Transform* parent, const std::string& path) {
    if (!eng::IsAlive(parent)) return nullptr;
    eng::Transform* t = parent->Find(path);
    return t ? t->Owner() : nullptr;
}

eng::Component* FirstOn(eng::SceneObject* o, const std::function<bool(const eng::Component&)>& is) {
    if (!eng::IsAlive(o)) return nullptr;
    // A component whose destruction was requested can still be in the list, so it is skipped. That
    // lets a lookup right after Replace find the new component and not the one it replaces. The
    // pointer returned does not own the component.
    for (const auto& c : o->Components())
        if (!c->IsDestroyRequested() && is(*c)) return c.get();
    return nullptr;
}

// The test keeps only a view of the name, so it must not outlive the text behind it. Get and Add
// use it within their own call.
auto IsNamed(std::string_view typeName) {
    return [typeName](const eng::Component& c) { return eng::ComponentRegistry::IsA(c, typeName); };
}

// A null tween passes straight through, so the shortcuts below need no check of their own. The
// callback is attached to the tween's updates, not to its completion, and may therefore run many
// times.
tw::TweenPtr Linear(tw::TweenPtr tween, std::function<void()> callback = {}) {
    if (!tween) return tween;
    tween->SetEase(tw::Ease::Linear);
    if (callback) tween->OnUpdate(std::move(callback));
    return tween;
}

}  // namespace

// Shared by all callers as the cache that GetTouchDispacher fills.
eng::Handle<eng::Component> Util::luaTouch;

// --- values ---

int Util::Int(const LuaValue& o) {
    return ToInteger<std::int32_t>("Int", o);
}

std::int64_t Util::Long(const LuaValue& o) {
    return ToInteger<std::int64_t>("Long", o);
}

double Util::Float(const LuaValue& o) {
    const double v = NumberOf("Float", o);
    // Checked before the cast below, since narrowing a double beyond float's range is undefined.
    if (std::fabs(v) > std::numeric_limits<float>::max())
        throw std::out_of_range("Float: the value is out of range");
    // A float times 100 is exact in a double (24 + 7 bits), so the tie test sees the float's
    // true decimal value: 0.125 -> 12.5 -> 12, 0.375 -> 37.5 -> 38.
    const double hundredths = static_cast<double>(static_cast<float>(v)) * 100.0;
    // Rounds to two decimals, ties to even: 0.125 gives 0.12 and 0.375 gives 0.38. The division is
    // done in double, so the result is the double nearest to those decimals, not a float.
    return RoundHalfEven(hundredths) / 100.0;
}

int Util::Random(int min, int max) {
    return eng::Random::Range(min, max);
}

float Util::Random(float min, float max) {
    return eng::Random::Range(min, max);
}

std::string Util::Uid(const std::string& uid) {
    // Keeps what follows the last underscore: "a_12_345" gives "345". A text without one comes
    // back whole, and one that ends in an underscore gives an empty text.
    const auto cut = uid.rfind('_');
    return cut == std::string::npos ? uid : uid.substr(cut + 1);
}

std::int64_t Util::GetTime() {
    // Milliseconds on the wall clock, which can jump when the system time is set, so a later call
    // may return a smaller number.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// --- collections ---

std::shared_ptr<UtilList> Util::ListString() {
    return std::make_shared<UtilList>(UtilList::Kind::String);
}

std::shared_ptr<UtilList> Util::ListStringToList(const UtilList& list) {
    // The copy is of the object kind, so it takes values of any type afterwards, and adding to it
    // leaves the source list unchanged.
    auto out = std::make_shared<UtilList>(UtilList::Kind::Object);
    for (const LuaValue& v : list.Items()) out->Add(v);
    return out;
}

// An entry that wraps a UtilList is returned as the shared list itself, so changes made through
// the result show in the entry. A Lua table is copied into a new list, so changes to that list do
// not reach the table. A missing key throws from Get.
std::shared_ptr<UtilList> Util::GetListFromDict(const UtilDict& dict, const std::string& key) {
    const LuaValue& entry = dict.Get(key);
    if (entry.GetType() == LuaValue::Type::Userdata) {
        lua::LuaRef ref = entry.AsRef();
        if (lua_State* L = ref.State()) {
            // The height is taken before the push, so the guard can drop the pushed object on the
            // early return as well as on the way to the error below.
            lua::detail::StackRestore restore{L, lua_gettop(L)};
            ref.Push(L);
            if (lua::IsObjectOf<UtilList>(L, -1)) return lua::CheckSharedObject<UtilList>(L, -1);
        }
    } else if (entry.GetType() == LuaValue::Type::Table) {
        lua::LuaTable table = entry.AsTable();
        auto out = std::make_shared<UtilList>(UtilList::Kind::Object);
        const int n = table.Length();
        // Lua arrays start at 1 and the list at 0, so table item 1 becomes list index 0. Fields
        // outside 1 to n are not copied.
        for (int i = 1; i <= n; ++i) out->Add(table.Get<LuaValue>(i));
        return out;
    }
    // Reached by plain values such as numbers and strings, by userdata of another type and by a
    // reference without a Lua state.
    throw std::invalid_argument("GetListFromDict: the entry '" + key + "' is not a list");
}

LuaValue Util::GetObjectFromDict(const UtilDict& dict, const std::string& key) {
    // Returns a copy, and a missing key throws instead of giving nil.
    return dict.Get(key);
}

std::shared_ptr<UtilDict> Util::NewStringDict() {
    return std::make_shared<UtilDict>(UtilDict::Kind::String);
}

std::shared_ptr<UtilDict> Util::NewIntDict() {
    return std::make_shared<UtilDict>(UtilDict::Kind::Int);
}

// --- scene objects ---

eng::SceneObject* Util::Child(eng::SceneObject* go, const std::string& path) {
    return eng::IsAlive(go) ? ChildOf(go->GetTransform(), path) : nullptr;
}

eng::SceneObject* Util::Child(eng::Transform* go, const std::string& path) {
    return ChildOf(go, path);
}

// Looks under the parent of the object: from B in A/B, the path "C" finds A/C.
eng::SceneObject* Util::Peer(eng::SceneObject* go, const std::string& path) {
    return eng::IsAlive(go) ? Peer(go->GetTransform(), path) : nullptr;
}

eng::SceneObject* Util::Peer(eng::Transform* go, const std::string& path) {
    // A root object has no parent to look under.
    return eng::IsAlive(go) ? ChildOf(go->Parent(), path) : nullptr;
}

void Util::ClearChild(eng::Transform* transform) {
    if (!eng::IsAlive(transform)) return;
    // A copy: outside a frame each child goes at once and leaves the list.
    const std::vector<eng::Transform*> children = transform->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        eng::Object::Destroy((*it)->Owner());
}

eng::Component* Util::FindOnChild(eng::SceneObject* go, const std::string& path,
                                  const ComponentTest& is) {
    // A missing child arrives in FirstOn as null and comes back as null, so the caller cannot tell
    // it from a child without a matching component. FindOnChildStrict keeps the two apart.
    return FirstOn(Child(go, path), is);
}

eng::Component* Util::FindOnChild(eng::Transform* go, const std::string& path,
                                  const ComponentTest& is) {
    return FirstOn(Child(go, path), is);
}

// Throws for a dead start component or a missing child, so null here means just one thing: the
// child exists but carries no matching component.
eng::Component* Util::FindOnChildStrict(eng::Component* go, const std::string& path,
                                        const ComponentTest& is) {
    if (!eng::IsAlive(go)) throw std::invalid_argument("Get: the component is null or destroyed");
    eng::SceneObject* child = ChildOf(go->GetTransform(), path);
    if (!child)
        throw std::invalid_argument("Get: '" + go->Owner()->Name() + "' has no child at '" + path +
                                    "'");
    return FirstOn(child, is);
}

eng::Component* Util::Get(eng::SceneObject* go, const std::string& path,
                          std::string_view typeName) {
    return FindOnChild(go, path, IsNamed(typeName));
}

eng::Component* Util::Get(eng::Transform* go, const std::string& path, std::string_view typeName) {
    return FindOnChild(go, path, IsNamed(typeName));
}

eng::Component* Util::Get(eng::Component* go, const std::string& path, std::string_view typeName) {
    return FindOnChildStrict(go, path, IsNamed(typeName));
}

// Removes every live component that passes the test, then adds the one that make returns. Control
// order matters: the old ones are destroyed before make runs, so if it returns null the object is
// left with neither.
eng::Component* Util::Replace(eng::SceneObject* go, const ComponentTest& is,
                              const std::function<std::shared_ptr<eng::Component>()>& make,
                              std::string_view typeName) {
    if (!eng::IsAlive(go)) return nullptr;
    // Refused before anything is destroyed, so the object is unchanged when this throws.
    if (typeName == eng::Transform::kTypeName)
        throw std::invalid_argument("Add: a scene object has exactly one Transform");
    // Collected first because Destroy may change the component list while it is being walked.
    std::vector<eng::Component*> old;
    for (const auto& c : go->Components())
        if (!c->IsDestroyRequested() && is(*c)) old.push_back(c.get());
    for (eng::Component* c : old) eng::Object::Destroy(c);
    std::shared_ptr<eng::Component> fresh = make();
    return fresh ? go->AddComponent(std::move(fresh)) : nullptr;
}

eng::Component* Util::Add(eng::SceneObject* go, std::string_view typeName) {
    if (!eng::IsAlive(go)) return nullptr;
    const eng::ComponentType* type = eng::ComponentRegistry::Find(typeName);
    // Settled before Replace is called, so an unknown or abstract type name costs the object none
    // of its components.
    if (!type || type->IsAbstract()) {
        eng::Log::Warning("Add: no component type '" + std::string(typeName) + "' can be added");
        return nullptr;
    }
    return Replace(
        go, IsNamed(typeName), [type] { return type->Create(); }, typeName);
}

std::shared_ptr<eng::Asset> Util::LoadAsset(std::string_view typeName, const std::string& uri,
                                            bool /*withExt*/, bool /*resRoot*/) {
    // The two flags have no effect; the uri goes to Resources as given.
    return eng::Resources::Load(uri, typeName);
}

std::vector<std::shared_ptr<eng::Asset>> Util::LoadAllAsset(std::string_view typeName,
                                                            const std::string& uri, bool withExt,
                                                            bool resRoot) {
    std::vector<std::shared_ptr<eng::Asset>> out;
    // One load gives at most one asset, so the list is empty or holds a single item.
    if (auto a = LoadAsset(typeName, uri, withExt, resRoot)) out.push_back(std::move(a));
    return out;
}

std::shared_ptr<eng::Asset> Util::LoadSubAsset(std::string_view typeName, const std::string& uri,
                                               const std::string& subAssets, bool withExt,
                                               bool resRoot) {
    // Compares the name of the asset loaded from the uri with the one asked for, and gives null
    // when they differ or nothing was loaded.
    for (auto& a : LoadAllAsset(typeName, uri, withExt, resRoot))
        if (a->Name() == subAssets) return a;
    return nullptr;
}

// Tells whether a host object held by Lua has a member that is neither nil nor a function. Tables
// and plain values answer false at once. A property whose current value is nil also answers false.
bool Util::GetFieldChecker(const LuaValue& instance, const std::string& name) {
    if (instance.GetType() != LuaValue::Type::Userdata) return false;
    lua::LuaRef ref = instance.AsRef();
    lua_State* L = ref.State();
    if (!L) return false;
    lua::detail::StackRestore restore{L, lua_gettop(L)};
    ref.Push(L);
    lua::ObjectHolder* holder = nullptr;
    if (!lua::LuaRuntime::IsObject(L, -1, &holder) || !holder) return false;
    // The name goes on top of the object, which is why the object is then at -2. The length is
    // passed along, so a name with embedded zero bytes stays whole.
    lua_pushlstring(L, name.data(), name.size());
    try {
        lua::LuaTable::ProtectedGet(L, -2);
    } catch (const lua::LuaException&) {
        return false;  // no such member, or the object is gone
    }
    // Methods are members too, but not properties.
    return !lua_isnil(L, -1) && lua_type(L, -1) != LUA_TFUNCTION;
}

eng::Component* Util::GetTouchDispacher() {
    // The map is searched only when the handle yields nothing. A failed search is not remembered,
    // so a dispatcher that appears later is found by a later call.
    if (eng::Component* cached = luaTouch.Get()) return cached;
    eng::SceneObject* map = eng::SceneObject::Find(kMapManagerPath);
    if (!map) return nullptr;
    eng::Component* dispatcher = map->GetComponent(kTouchDispatcherType);
    if (dispatcher) luaTouch = eng::Handle<eng::Component>(dispatcher);
    return dispatcher;
}

// --- tweens ---

tw::TweenPtr Util::DOMove(eng::Transform* transform, const eng::Vector3& end, float duration,
                          std::function<void()> callback) {
    // Linear sets the easing and hooks up the callback, as for the other shortcuts that take one.
    return Linear(tw::Tweens::Move(transform, end, duration, false), std::move(callback));
}

tw::TweenPtr Util::DOScale(eng::Transform* transform, const eng::Vector3& end, float duration,
                           std::function<void()> callback) {
    return Linear(tw::Tweens::Scale(transform, end, duration), std::move(callback));
}

tw::TweenPtr Util::DOOrthoSize(eng::Camera* camera, int end, float duration,
                               std::function<void()> callback) {
    // The target size is a whole number; a fractional size cannot be asked for here.
    return Linear(tw::Tweens::OrthoSize(camera, static_cast<float>(end), duration),
                  std::move(callback));
}

tw::TweenPtr Util::DORotate(eng::Transform* transform, const eng::Vector3& end, float duration) {
    return Linear(tw::Tweens::Rotate(transform, end, duration));
}

// The snapping argument is accepted but has no effect.
tw::TweenPtr Util::DOBlendableMoveBy(eng::Transform* transform, const eng::Vector3& by,
                                     float duration, bool /*snapping*/) {
    return Linear(tw::Tweens::BlendableMoveBy(transform, by, duration));
}

tw::TweenPtr Util::DOBlendableRotateBy(eng::Transform* transform, const eng::Vector3& by,
                                       float duration) {
    return Linear(tw::Tweens::BlendableRotateBy(transform, by, duration));
}

tw::TweenPtr Util::DOShakePosition(eng::Transform* transform, float duration,
                                   const eng::Vector3& strength, int vibrato, float randomness,
                                   bool snapping, bool fadeOut) {
    tw::ShakeSettings settings;
    settings.strength = strength;
    settings.vibrato = vibrato;
    settings.randomness = randomness;
    settings.snapping = snapping;
    settings.fadeOut = fadeOut;
    // The shake gets linear easing like the other tweens, and no update callback.
    return Linear(tw::Tweens::ShakePosition(transform, duration, settings));
}

int Util::DOComplete(eng::Component* target) {
    // A null or destroyed target answers 0 without asking the tween system.
    if (!eng::IsAlive(target)) return 0;
    return tw::Tweens::Complete(eng::Handle<eng::Object>(target), false);
}

int Util::DOKill(eng::Component* target, bool complete) {
    if (!eng::IsAlive(target)) return 0;
    // Unlike DOComplete, which passes a fixed false, the caller's flag is handed on.
    return tw::Tweens::Kill(eng::Handle<eng::Object>(target), complete);
}

}  // namespace corvanta
