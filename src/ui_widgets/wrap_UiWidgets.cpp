// The UI widgets' Lua globals. Widgets travel as the toolkit's Corvanta.UiObject values.
#include <string>
#include <vector>

#include "platform/engine/system/Log.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/ui/UiPackage.h"
#include "platform/ui/UiWidgets.h"
#include "ui_widgets/EmojiParser.h"
#include "ui_widgets/Ex3DHolder.h"
#include "ui_widgets/ExDrawImage.h"
#include "ui_widgets/ExUIPackage.h"
#include "ui_widgets/RenderImage.h"
#include "ui_widgets/SweepList.h"
#include "ui_widgets/TweenUtils.h"
#include "ui_widgets/UiWidgetsLua.h"

namespace corvanta {

using platform::lua::LuaFunction;
using platform::lua::LuaValue;
using platform::ui::UiObject;
using platform::ui::UiObjectPtr;

namespace {
// Turns a borrowed widget pointer into an owning one, so that the Lua value shares ownership with
// the parent. The widget must already be held by a shared_ptr, as shared_from_this requires; null
// stays null.
UiObjectPtr Shared(UiObject* o) {
    return o ? o->shared_from_this() : nullptr;
}

// A Lua callback of one scene object (or nil), called only while its function is valid.
Ex3DHolder::Callback ModelCallback(LuaFunction f) {
    // An invalid function gives an empty callback, not one that does nothing, so the receiver can
    // tell that there is none. RenderImage's bindings use this wrapper too, so their callback
    // errors carry the same log prefix.
    if (!f.IsValid()) return {};
    return [f = std::move(f)](platform::engine::SceneObject* o) {
        // Tested again because the call can come later than the wrapping.
        if (!f.IsValid()) return;
        // A script error ends here as a log line and does not unwind into the widget that was
        // delivering the model.
        try {
            f.Call(o);
        } catch (const std::exception& e) {
            platform::engine::Log::Error(std::string("Ex3DHolder callback: ") + e.what());
        }
    };
}
}  // namespace

// Works through factories: the toolkit gets a function that makes the object for each extension
// name. A component built earlier keeps the class it was made with, so this belongs before any
// package content that needs these classes is created.
void RegisterUiWidgetsComponents() {
    RegisterSweepListExtensions();
    platform::ui::UiPackage::SetExtension("Ex3DHolder",
                                          [] { return std::make_shared<Ex3DHolder>(); });
    platform::ui::UiPackage::SetExtension("ExDrawImage",
                                          [] { return std::make_shared<ExDrawImage>(); });
    // This is one factory for loaders in general and not tied to an extension name, so package
    // data needs no entry to get an ExLoader.
    platform::ui::SetLoaderFactory([] { return std::make_shared<ExLoader>(); });
    InstallEmojiHook();
}

// Only publishes the classes to the given state; it does not call RegisterUiWidgetsComponents, so
// the toolkit side has to be bound separately. Lambdas stand where a function cannot be bound as
// it is: to fill in default arguments, which a function pointer does not carry, to cast a UiObject
// to the widget class needed, or to wrap a Lua function as a C++ callback.
void RegisterUiWidgetsLua(platform::lua::LuaState& state) {
    auto g = state.Globals();
    // RemoveChildrenToPool is bound twice: without arguments it uses the C++ defaults 0 and -1,
    // which send the whole row to the pool, and with two it takes a zero-based range that includes
    // its end. AddItemFromPool goes through Shared because the C++ method returns a bare pointer.
    // itemPoolCount dereferences the pool, so ConstructFromXML must have run before it is read;
    // New sees to that.
    g.Class<SweepList, platform::ui::UiComponent>("SweepList")
        .Static("New", [] { return SweepList::New(); })
        .Method("ConstructFromXML", &SweepList::ConstructFromXML)
        .Method("MoveItem", &SweepList::MoveItem)
        .Method("RemoveChildToPoolAt", &SweepList::RemoveChildToPoolAt)
        .Method("RemoveChildToPool",
                [](SweepList& s, UiObjectPtr c) { s.RemoveChildToPool(c.get()); })
        .Method("RemoveChildrenToPool", [](SweepList& s) { s.RemoveChildrenToPool(); })
        .Method("RemoveChildrenToPool",
                [](SweepList& s, int b, int e) { s.RemoveChildrenToPool(b, e); })
        .Method("AddItemFromPool",
                [](SweepList& s, const std::string& url) { return Shared(s.AddItemFromPool(url)); })
        .Method("GetFromPool", &SweepList::GetFromPool)
        .Method("Dispose", [](SweepList& s) { s.Dispose(); })
        .Field("MoveOffset", &SweepList::MoveOffset)
        .Property("itemPoolCount", [](SweepList& s) { return s.itemPool().Count(); });
    // ItemCount is read-only for scripts because Insert and Clear keep it in step with the item
    // list, and the background's height is summed over that many items.
    g.Class<ExList, platform::ui::UiComponent>("ExList")
        .Static("New", [] { return ExList::New(); })
        .Method("ConstructFromXML", &ExList::ConstructFromXML)
        .Method("SetBackground", &ExList::SetBackground)
        .Method("SetWidth", &ExList::SetWidth)
        .Method("SetBound", &ExList::SetBound)
        .Method("Insert", &ExList::Insert)
        .Method("Clear", &ExList::Clear)
        .ReadOnlyField("ItemCount", &ExList::ItemCount);
    // inst hands out the address of the shared parser, while New makes a separate one owned by its
    // script value. AddEmojiStr and Parse act on whichever of them they are called on.
    g.Class<EmojiParser>("EmojiParser")
        .StaticProperty("inst", [] { return &EmojiParser::inst(); })
        .Static("New", [] { return std::make_shared<EmojiParser>(); })
        // The table as a Lua table: code point -> picture URL.
        .Method("AddEmojiStr",
                [](EmojiParser& p, double a, double b) {
                    // The keys are doubles because code points cross over as Lua numbers; a double
                    // holds every 32-bit integer exactly.
                    std::map<double, std::string> out;
                    // Both numbers arrive as doubles and must lie in the unsigned 32-bit range,
                    // since converting a value outside it is undefined in C++. A fraction is cut
                    // off, so 128512.7 becomes 128512. Of each entry only the url goes to the
                    // script.
                    for (const auto& [cp, e] : p.AddEmojiStr(static_cast<std::uint32_t>(a),
                                                             static_cast<std::uint32_t>(b)))
                        out[cp] = e.url;
                    return out;
                })
        .Static("EmojiStrToUtf32",
                [](const std::string& n) { return EmojiParser::EmojiStrToUtf32(n); })
        .Static("EncodeToEmojUbb",
                [](UiObjectPtr input) {
                    // Both nil and an object that is not a text field reach EncodeToEmojUbb as a
                    // null pointer.
                    return EmojiParser::EncodeToEmojUbb(
                        dynamic_cast<platform::ui::UiTextField*>(input.get()));
                })
        .Method("Parse", [](EmojiParser& p, const std::string& t) { return p.Parse(t); });
    g.Class<ExUIPackage>("ExUIPackage")
        .Static("New", [] { return std::make_shared<ExUIPackage>(); })
        .Static("AddPackage", &ExUIPackage::AddPackage)
        .Static("IsLoaded", &ExUIPackage::IsLoaded)
        .Static("CreateObject", &ExUIPackage::CreateObject)
        .Static("RemovePackage", &ExUIPackage::RemovePackage)
        .Static("RemovePackageAll",
                [](std::vector<std::string> ignores, bool allow) {
                    ExUIPackage::RemovePackageAll(ignores, allow);
                })
        .Static("RemovePackageAll", [](std::vector<std::string> ignores) {
            // A script that leaves out the flag gets false.
            ExUIPackage::RemovePackageAll(ignores, false);
        });
    // Naming UiLoader as the base lets scripts use an ExLoader as a loader; the class itself adds
    // only New.
    g.Class<ExLoader, platform::ui::UiLoader>("ExLoader").Static("New", [] {
        return std::make_shared<ExLoader>();
    });
    using V3 = platform::engine::Vector3;
    // SetModel has a five-argument and a seven-argument form; the shorter one leaves check and
    // defaultUrl to the C++ defaults. ModelCallback turns the Lua function into a C++ one in each
    // form, and a missing function into an empty callback. Position, scale and Euler angles can be
    // read and assigned, whereas Model can only be read.
    g.Class<Ex3DHolder, platform::ui::UiComponent>("Ex3DHolder")
        .Static("New", [] { return Ex3DHolder::New(); })
        .Method("ConstructFromXML", &Ex3DHolder::ConstructFromXML)
        .Method("SetModel",
                [](Ex3DHolder& h, const std::string& uri, V3 scale, V3 euler, bool list,
                   LuaFunction f) { h.SetModel(uri, scale, euler, list, ModelCallback(f)); })
        .Method("SetModel",
                [](Ex3DHolder& h, const std::string& uri, V3 scale, V3 euler, bool list,
                   LuaFunction f, bool check, const std::string& defaultUrl) {
                    h.SetModel(uri, scale, euler, list, ModelCallback(f), check, defaultUrl);
                })
        .Method("SetModelWithCheck",
                [](Ex3DHolder& h, V3 scale, V3 euler, bool list, LuaFunction f,
                   const std::string& uri, bool check, const std::string& defaultUrl) {
                    // The script's arguments come in another order than for SetModel: scale,
                    // angles and list first, and the URI only after the callback.
                    h.SetModelWithCheck(scale, euler, list, ModelCallback(f), uri, check,
                                        defaultUrl);
                })
        .Method("SetModelFromResource",
                [](Ex3DHolder& h, const std::string& uri, V3 scale, V3 euler, bool list,
                   LuaFunction f) {
                    h.SetModelFromResource(uri, scale, euler, list, ModelCallback(f));
                })
        .Method("SetZ", &Ex3DHolder::SetZ)
        .Method("ModelVisible", &Ex3DHolder::ModelVisible)
        .Method("DisposeModel", &Ex3DHolder::DisposeModel)
        .Method("Dispose", [](Ex3DHolder& h) { h.Dispose(); })
        .Property("Model", [](Ex3DHolder& h) { return h.Model(); })
        .Property("ModelPosition", &Ex3DHolder::ModelPosition, &Ex3DHolder::SetModelPosition)
        .Property("ModelScale", &Ex3DHolder::ModelScale, &Ex3DHolder::SetModelScale)
        .Property("ModelEulerAngles", &Ex3DHolder::ModelEulerAngles,
                  &Ex3DHolder::SetModelEulerAngles);
    g.Class<RenderImage>("RenderImage")
        .Static("New",
                [](UiObjectPtr holder) -> std::shared_ptr<RenderImage> {
                    auto* graph = dynamic_cast<platform::ui::UiGraph*>(holder.get());
                    // The cast gives null both for nil and for a widget of another class. The
                    // constructor takes a reference, so this has to be settled before it is
                    // called; the script gets a log line and nil instead of a view.
                    if (!graph) {
                        platform::engine::Log::Error("RenderImage.New needs a graph placeholder");
                        return nullptr;
                    }
                    return std::make_shared<RenderImage>(*graph);
                })
        .Method("InitCamera", [](RenderImage& r, const std::string& uri,
                                 LuaFunction f) { r.InitCamera(uri, ModelCallback(f)); })
        .Method("InitCamera",
                [](RenderImage& r, const std::string& uri, LuaFunction f, bool autoBundle) {
                    // The form without autoBundle relies on the C++ default, which is false.
                    r.InitCamera(uri, ModelCallback(f), autoBundle);
                })
        .Method("AddModelAt", [](RenderImage& r, const std::string& uri, int index,
                                 LuaFunction f) { r.AddModelAt(uri, index, ModelCallback(f)); })
        .Method("AddModelAt",
                [](RenderImage& r, const std::string& uri, int index, LuaFunction f,
                   bool autoBundel) { r.AddModelAt(uri, index, ModelCallback(f), autoBundel); })
        .Method("RemoveModelAt", &RenderImage::RemoveModelAt)
        .Method("RemoveAllModel", &RenderImage::RemoveAllModel)
        .Method("SetModelState", &RenderImage::SetModelState)
        .Method("isOver", &RenderImage::isOver)
        .Method("SetBackground",
                [](RenderImage& r, UiObjectPtr a) {
                    // An argument that is not an image becomes null here, and SetBackground is
                    // left to deal with it.
                    r.SetBackground(dynamic_cast<platform::ui::UiImage*>(a.get()));
                })
        .Method("SetBackground",
                [](RenderImage& r, UiObjectPtr a, UiObjectPtr b) {
                    auto* i2 = dynamic_cast<platform::ui::UiImage*>(b.get());
                    // A nil second image is allowed and means a background of one image. An object
                    // of the wrong class must be caught before the call, because its failed cast
                    // also yields null and would pass for that one-image case.
                    if (b && !i2) {
                        platform::engine::Log::Error("RenderImage: SetBackground needs UI images");
                        return;
                    }
                    r.SetBackground(dynamic_cast<platform::ui::UiImage*>(a.get()), i2);
                })
        .Method("Dispose", &RenderImage::Dispose)
        .Property("modelRoot", [](RenderImage& r) { return r.modelRoot(); })
        .Property("camera", [](RenderImage& r) { return r.camera(); });
    // The material can be given to the longer InitMark or assigned through the _paintBrushMat
    // field; the shorter InitMark leaves that argument to its C++ default.
    g.Class<ExDrawImage, platform::ui::UiComponent>("ExDrawImage")
        .Static("New", [] { return std::make_shared<ExDrawImage>(); })
        .Method("InitMark",
                [](ExDrawImage& d, float finish, const std::string& sound, LuaFunction f,
                   std::shared_ptr<platform::engine::Material> mat) {
                    ExDrawImage::Callback cb;
                    // Without a valid function cb stays empty. The wrapper keeps its own copy of
                    // f, because the parameter is gone once this binding returns while the
                    // callback may run later.
                    if (f.IsValid())
                        cb = [f](float p) {
                            // The error is logged here so that a failing script does not unwind
                            // into the widget that reports p.
                            try {
                                f.Call(p);
                            } catch (const std::exception& e) {
                                platform::engine::Log::Error(std::string("ExDrawImage callback: ") +
                                                             e.what());
                            }
                        };
                    d.InitMark(finish, sound, std::move(cb), std::move(mat));
                })
        .Method("InitMark",
                [](ExDrawImage& d, float finish, const std::string& sound, LuaFunction f) {
                    ExDrawImage::Callback cb;
                    // The same wrapping as in the form with a material; a change to how errors are
                    // handled has to be made in both.
                    if (f.IsValid())
                        cb = [f](float p) {
                            try {
                                f.Call(p);
                            } catch (const std::exception& e) {
                                platform::engine::Log::Error(std::string("ExDrawImage callback: ") +
                                                             e.what());
                            }
                        };
                    d.InitMark(finish, sound, std::move(cb));
                })
        .Method("isFinish", &ExDrawImage::isFinish)
        .Method("percent", &ExDrawImage::percent)
        .Method("Dispose", [](ExDrawImage& d) { d.Dispose(); })
        .Field("_paintBrushMat", &ExDrawImage::_paintBrushMat);
    // OnComplete has four entries: toolkit tweeners and tweens of the tween library, each with and
    // without a self, told apart by argument type and count. SetTarget passes on just the widget's
    // address, or null for nil, so the call does not make the tween an owner of its target.
    g.Class<TweenUtils>("TweenUtils")
        .Static("TweenFloat", &TweenUtils::TweenFloat)
        .Static("TweenVector2", &TweenUtils::TweenVector2)
        .Static("TweenVector3", &TweenUtils::TweenVector3)
        .Static("SetEase",
                [](TweenUtils::Tweener t, int ease) {
                    // Scripts give the ease as a number, which must match a value of UiEase
                    // because the cast converts it unchecked.
                    TweenUtils::SetEase(t, static_cast<platform::ui::UiEase>(ease));
                })
        .Static("SetDelay", &TweenUtils::SetDelay)
        .Static("SetTarget", [](TweenUtils::Tweener t,
                                UiObjectPtr target) { TweenUtils::SetTarget(t, target.get()); })
        .Static("OnComplete", [](TweenUtils::Tweener t,
                                 LuaFunction f) { TweenUtils::OnComplete(t, std::move(f)); })
        .Static("OnComplete",
                [](TweenUtils::Tweener t, LuaFunction f, LuaValue self) {
                    // A nil self has the same effect as leaving it out: the completion tests it
                    // with IsNil and then calls the function without arguments.
                    TweenUtils::OnComplete(t, std::move(f), std::move(self));
                })
        .Static("OnComplete", [](std::shared_ptr<platform::tween::Tween> t,
                                 LuaFunction f) { TweenUtils::OnComplete(t, std::move(f)); })
        .Static("OnComplete",
                [](std::shared_ptr<platform::tween::Tween> t, LuaFunction f, LuaValue self) {
                    // Here t is a tween of the tween library; func and self are moved on, so the
                    // completion callback ends up holding them and drops them after its call.
                    TweenUtils::OnComplete(t, std::move(f), std::move(self));
                });
}

}  // namespace corvanta
