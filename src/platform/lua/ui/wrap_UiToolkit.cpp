// The UI toolkit in Lua (module table "Corvanta"): widgets with their events, the stage,
// packages, the tweener and the timers. Widgets are held by Lua while Lua refers to them; a
// disposed widget stays a valid value whose `isDisposed` is true. Event listeners receive the
// widget the event started on and the touch's stage position; a failing listener is logged and
// the other listeners still run.
#include <stdexcept>
#include <string>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/text/TextDraw.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/ui/UiLua.h"
#include "platform/ui/UiPackage.h"
#include "platform/ui/UiSceneObjectWrapper.h"
#include "platform/ui/UiStage.h"
#include "platform/ui/UiTexture.h"
#include "platform/ui/UiTween.h"
#include "platform/ui/UiWidgets.h"

namespace corvanta::platform::lua {

namespace {

using namespace ui;
using engine::Vector2;
using engine::Vector3;

// Turns a raw widget pointer into one that shares ownership with the existing owners, so a script
// can hold the widget beyond the call. Null stays null. The widget must already be owned by a
// shared_ptr, or shared_from_this throws std::bad_weak_ptr; a widget on the stack cannot be passed
// here.
UiObjectPtr Shared(UiObject* o) {
    return o ? o->shared_from_this() : nullptr;
}

// Finds the event by comparing the name with each UiEventName in turn, case-sensitively. The loop
// relies on the enumerators running from 0 without gaps, with Count last.
UiEventType EventOf(const std::string& name) {
    for (int i = 0; i < static_cast<int>(UiEventType::Count); ++i) {
        const auto t = static_cast<UiEventType>(i);
        if (name == UiEventName(t)) return t;
    }
    // A misspelt name fails at the script's own call, instead of adding a listener to an event
    // that never comes.
    throw std::runtime_error("no UI event named '" + name + "'");
}

// Wraps a script function for On and OnClick. An empty function is refused at registration, where
// the script can still see which call was wrong. The closure owns the function but holds no
// widget, so a listener does not by itself keep its widget alive.
UiObject::Listener LuaListener(LuaFunction fn) {
    if (!fn) throw std::runtime_error("a listener function is needed");
    return [fn = std::move(fn)](UiEvent& e) {
        // Tested again at each event, because the function can lose its validity while the widget
        // still holds the listener.
        if (!fn.IsValid()) return;
        try {
            // The script gets a shared pointer and a fresh Vector2, not the event itself, so
            // nothing it stores refers to `e` after the dispatch.
            fn.Call(Shared(e.target), Vector2{e.position.x, e.position.y});
        } catch (const std::exception& ex) {
            // The exception ends here and does not unwind the dispatch. Only types derived from
            // std::exception are caught.
            engine::Log::Error(std::string("UI listener failed: ") + ex.what());
        }
    };
}

// The counterpart of LuaListener for timers, used by both AddUpdate and Add; the function is
// called without arguments. Neither an invalid function nor a failing one removes its timer from
// here, so a repeating timer whose function fails logs at each run.
UiTimers::Callback LuaCallback(LuaFunction fn) {
    if (!fn) throw std::runtime_error("a function is needed");
    return [fn = std::move(fn)] {
        if (!fn.IsValid()) return;
        try {
            fn.Call();
        } catch (const std::exception& ex) {
            engine::Log::Error(std::string("UI timer failed: ") + ex.what());
        }
    };
}

}  // namespace

// Registers each class after the base it names: UiObject first, UiComponent before the graph,
// button, list and stage, and UiTextField before UiRichTextField. Keep that order when adding a
// class.
void RegisterLua_UiToolkit(LuaModule& m) {
    // Size, scale and pivot are set in C++ as pairs, so a setter for one axis reads the other and
    // passes it back unchanged. For a widget of 100 by 50, `width = 200` becomes SetSize(200, 50).
    m.Class<UiObject>("UiObject")
        .Static("New", [] { return std::make_shared<UiObject>(); })
        .Property("typeName", [](const UiObject& o) { return std::string(o.TypeName()); })
        .Field("name", &UiObject::name)
        .Field("tag", &UiObject::tag)
        .Field("data", &UiObject::data)
        .ReadOnlyField("resourceURL", &UiObject::resourceURL)
        .Property("x", &UiObject::X, &UiObject::SetX)
        .Property("y", &UiObject::Y, &UiObject::SetY)
        .Property("width", &UiObject::Width, [](UiObject& o, float w) { o.SetSize(w, o.Height()); })
        .Property("height", &UiObject::Height,
                  [](UiObject& o, float h) { o.SetSize(o.Width(), h); })
        .Property("scaleX", &UiObject::ScaleX,
                  [](UiObject& o, float s) { o.SetScale(s, o.ScaleY()); })
        .Property("scaleY", &UiObject::ScaleY,
                  [](UiObject& o, float s) { o.SetScale(o.ScaleX(), s); })
        .Property("pivotX", &UiObject::PivotX,
                  [](UiObject& o, float p) { o.SetPivot(p, o.PivotY()); })
        .Property("pivotY", &UiObject::PivotY,
                  [](UiObject& o, float p) { o.SetPivot(o.PivotX(), p); })
        .Property("rotation", &UiObject::Rotation, &UiObject::SetRotation)
        .Property("alpha", &UiObject::Alpha, &UiObject::SetAlpha)
        .Property("visible", &UiObject::Visible, &UiObject::SetVisible)
        .Property("touchable", &UiObject::Touchable, &UiObject::SetTouchable)
        .Property("grayed", &UiObject::Grayed, &UiObject::SetGrayed)
        .Property("parent", [](const UiObject& o) { return Shared(o.Parent()); })
        .Property("onStage", &UiObject::OnStage)
        .Property("isDisposed", &UiObject::Disposed)
        .Method("SetPosition", &UiObject::SetPosition)
        .Method("SetSize", &UiObject::SetSize)
        .Method("SetScale", &UiObject::SetScale)
        .Method("SetPivot", &UiObject::SetPivot)
        .Method("RemoveFromParent", &UiObject::RemoveFromParent)
        .Method("Dispose", [](UiObject& o) { o.Dispose(); })
        .Method("LocalToGlobal", &UiObject::LocalToGlobal)
        .Method("GlobalToLocal", &UiObject::GlobalToLocal)
        // On("onClick", function(target, stagePosition) ... end) answers the id Off takes.
        .Method("On", [](UiObject& o, const std::string& ev,
                         LuaFunction fn) { return o.On(EventOf(ev), LuaListener(std::move(fn))); })
        .Method("Off", [](UiObject& o, const std::string& ev, int id) { o.Off(EventOf(ev), id); })
        .Method("OffAll", [](UiObject& o, const std::string& ev) { o.OffAll(EventOf(ev)); })
        .Method("OnClick", [](UiObject& o, LuaFunction fn) {
            // Goes into the same listeners as On with the click event, so the id is removed
            // through Off with that event's name.
            return o.On(UiEventType::Click, LuaListener(std::move(fn)));
        });

    // Indices pass through unchanged, with no shift to Lua's habit of counting from 1. Lookups go
    // through Shared, so a null child comes back as an empty pointer, not an error. RemoveChild
    // takes its child by value, which keeps the widget alive until the call returns even if the
    // component drops its own reference.
    m.Class<UiComponent, UiObject>("UiComponent")
        .Static("New", [] { return std::make_shared<UiComponent>(); })
        .Property("numChildren", &UiComponent::NumChildren)
        .Field("clipChildren", &UiComponent::clipChildren)
        .Field("opaque", &UiComponent::opaque)
        .Method("GetChildAt", [](UiComponent& c, int i) { return Shared(c.GetChildAt(i)); })
        .Method("GetChild",
                [](UiComponent& c, const std::string& n) { return Shared(c.GetChild(n)); })
        .Method("GetChildIndex",
                [](UiComponent& c, UiObjectPtr o) { return c.GetChildIndex(o.get()); })
        .Method("AddChild",
                [](UiComponent& c, UiObjectPtr o) { return Shared(c.AddChild(std::move(o))); })
        .Method("AddChildAt", [](UiComponent& c, UiObjectPtr o,
                                 int i) { return Shared(c.AddChildAt(std::move(o), i)); })
        .Method("RemoveChild", [](UiComponent& c, UiObjectPtr o,
                                  bool dispose) { return c.RemoveChild(o.get(), dispose); })
        .Method("RemoveChildAt",
                [](UiComponent& c, int i, bool dispose) { return c.RemoveChildAt(i, dispose); })
        .Method("RemoveChildren",
                [](UiComponent& c, int b, int e, bool dispose) { c.RemoveChildren(b, e, dispose); })
        .Method("SetChildIndex",
                [](UiComponent& c, UiObjectPtr o, int i) { c.SetChildIndex(o.get(), i); });

    m.Class<UiImage, UiObject>("UiImage")
        .Static("New", [] { return std::make_shared<UiImage>(); })
        .Field("color", &UiImage::color)
        .Method("SetTextureFromURL",
                [](UiImage& img, const std::string& url) {
                    // Resolved in two steps: the URL gives the package item, then the item's owner
                    // gives the texture by the item's name.
                    UiPackageItem* item = UiPackage::GetItemByURL(url);
                    // SetTexture also runs when the lookup fails, with null, so the image does not
                    // go on showing the previous picture under a new URL.
                    img.SetTexture(item && item->owner ? item->owner->GetItemTexture(item->name)
                                                       : nullptr);
                    // Read back from the widget, so one false covers an unknown URL, an item
                    // without an owner and a null texture alike.
                    return img.texture != nullptr;
                })
        // A texture of the engine shown whole (a film's picture, a render texture); nil clears.
        .Method("SetNativeTexture", [](UiImage& img, std::shared_ptr<engine::Texture> texture) {
            // SetTexture takes a UiTexture, so the engine texture is wrapped in a new one at each
            // call, even when the same texture is set again.
            img.SetTexture(texture ? std::make_shared<UiTexture>(std::move(texture)) : nullptr);
        });

    // As a UiComponent, a graph also has the child methods above. `nativeObject` is read-only here
    // and is changed through SetNativeObject.
    m.Class<UiGraph, UiComponent>("UiGraph")
        .Static("New", [] { return std::make_shared<UiGraph>(); })
        .Field("fillColor", &UiGraph::fillColor)
        .Method("DrawRect", &UiGraph::DrawRect)
        .Method("DrawEllipse", &UiGraph::DrawEllipse)
        .Method("Clear", &UiGraph::Clear)
        .Method("SetNativeObject", &UiGraph::SetNativeObject)
        .Property("nativeObject", [](const UiGraph& g) { return Shared(g.NativeObject()); });

    // New goes through CreateLoader, not make_shared, so a script gets the same kind of loader as
    // other callers of that factory. `fill` crosses as the integer value of UiFillType.
    m.Class<UiLoader, UiObject>("UiLoader")
        .Static("New", [] { return CreateLoader(); })
        .Property("url", &UiLoader::Url, [](UiLoader& l, std::string u) { l.SetUrl(std::move(u)); })
        .Property("failed", &UiLoader::Failed)
        .Property(
            "fill", [](const UiLoader& l) { return static_cast<int>(l.fill); },
            [](UiLoader& l, int f) { l.fill = static_cast<UiFillType>(f); })
        .Field("color", &UiLoader::color);

    // `style` is a plain member, so writing to it tells the field nothing. The fontSize and align
    // setters therefore call FlushVars themselves, while the color setter only stores the value.
    m.Class<UiTextField, UiObject>("UiTextField")
        .Static("New", [] { return std::make_shared<UiTextField>(); })
        .Property("text", &UiTextField::Text,
                  [](UiTextField& t, std::string s) { t.SetText(std::move(s)); })
        .Property(
            "fontSize", [](const UiTextField& t) { return t.style.fontSize; },
            [](UiTextField& t, int s) {
                // Stored before the flush, so that FlushVars already works with the new size.
                t.style.fontSize = s;
                t.FlushVars();
            })
        .Property(
            "color", [](const UiTextField& t) { return t.style.color; },
            [](UiTextField& t, engine::Color c) { t.style.color = c; })
        .Property(
            "align", [](const UiTextField& t) { return static_cast<int>(t.style.align); },
            [](UiTextField& t, int a) {
                // The number is cast without any mapping, so scripts must pass the values of
                // engine::TextAlign.
                t.style.align = static_cast<engine::TextAlign>(a);
                t.FlushVars();
            })
        .Field("templateVars", &UiTextField::templateVars)
        .Property("textWidth", &UiTextField::TextWidth)
        .Property("textHeight", &UiTextField::TextHeight)
        .Method("SetVar", [](UiTextField& t, const std::string& k,
                             std::string v) { t.SetVar(k, std::move(v)); })
        .Method("FlushVars", &UiTextField::FlushVars);

    // Text, style and template variables come from UiTextField; only what rich text adds is
    // registered here.
    m.Class<UiRichTextField, UiTextField>("UiRichTextField")
        .Static("New", [] { return std::make_shared<UiRichTextField>(); })
        .Property("markup", &UiRichTextField::Markup)
        .Property("imageCount", [](const UiRichTextField& r) {
            // Counted anew at each read by walking the runs, so a script that needs it in a loop
            // should keep the result.
            int n = 0;
            // The comparison adds 1 for a run with an image and 0 for one without: three runs of
            // which one has an image give 1.
            for (const auto& run : r.Runs()) n += run.image != nullptr;
            return n;
        });

    // `mode` crosses as the integer value of UiButtonMode. The icon can be set but not read back
    // here.
    m.Class<UiButton, UiComponent>("UiButton")
        .Static("New", [] { return std::make_shared<UiButton>(); })
        .Property("selected", &UiButton::Selected, &UiButton::SetSelected)
        .Property("title", &UiButton::Title,
                  [](UiButton& b, std::string t) { b.SetTitle(std::move(t)); })
        .Property(
            "mode", [](const UiButton& b) { return static_cast<int>(b.mode); },
            [](UiButton& b, int md) { b.mode = static_cast<UiButtonMode>(md); })
        .Field("sound", &UiButton::sound)
        .Method("SetIcon", [](UiButton& b, std::string u) { b.SetIcon(std::move(u)); })
        .Method("FireClick", &UiButton::FireClick);

    // The item renderer is a single slot, unlike the listeners of On: setting another replaces the
    // former, and there is no id to remove it by.
    m.Class<UiList, UiComponent>("UiList")
        .Static("New", [] { return std::make_shared<UiList>(); })
        .Field("defaultItem", &UiList::defaultItem)
        .Field("lineGap", &UiList::lineGap)
        .Field("columnGap", &UiList::columnGap)
        .Property("numItems", &UiList::NumItems, &UiList::SetNumItems)
        .Property("scrollPos", &UiList::ScrollPos, &UiList::SetScrollPos)
        .Property("isVirtual", &UiList::IsVirtual)
        .Method("SetVirtual", &UiList::SetVirtual)
        .Method("AddItemFromPool",
                [](UiList& l, std::string url) { return Shared(l.AddItemFromPool(url)); })
        .Method("RemoveChildToPoolAt", &UiList::RemoveChildToPoolAt)
        .Method("RemoveChildrenToPool", [](UiList& l) { l.RemoveChildrenToPool(); })
        // itemRenderer(index, item) for every item shown.
        .Method("SetItemRenderer", [](UiList& l, LuaFunction fn) {
            // Nil is a valid argument here and clears the renderer, whereas LuaListener and
            // LuaCallback throw on it.
            if (!fn) {
                l.itemRenderer = nullptr;
                return;
            }
            l.itemRenderer = [fn = std::move(fn)](int i, UiObject& o) {
                try {
                    // The index is passed just as the list counts it. The item goes through
                    // Shared, so the script may keep it after the call.
                    if (fn.IsValid()) fn.Call(i, Shared(&o));
                } catch (const std::exception& ex) {
                    // Caught for each item separately, so one failing item does not stop the list
                    // from rendering the next.
                    engine::Log::Error(std::string("UI item renderer failed: ") + ex.what());
                }
            };
        });

    // `target` is a scene object, not a widget, and is passed as a raw pointer instead of through
    // Shared.
    m.Class<UiSceneObjectWrapper, UiObject>("UiSceneObjectWrapper")
        .Static("New", [] { return std::make_shared<UiSceneObjectWrapper>(); })
        .Field("unitScale", &UiSceneObjectWrapper::unitScale)
        .Field("stencilClip", &UiSceneObjectWrapper::stencilClip)
        .Property(
            "target", [](const UiSceneObjectWrapper& w) { return w.Target(); },
            [](UiSceneObjectWrapper& w, engine::SceneObject* o) { w.SetTarget(o); })
        .Property("cachedRenderers", &UiSceneObjectWrapper::CachedRenderers)
        .Method("Refresh", &UiSceneObjectWrapper::Refresh);

    // There is no New: scripts reach the one stage through `inst`.
    m.Class<UiStage, UiComponent>("UiStage")
        .StaticProperty(
            "inst",
            [] {
                // shared_from_this yields the UiObject base type; the static cast is valid because
                // Instance gives a UiStage.
                return std::static_pointer_cast<UiStage>(UiStage::Instance().shared_from_this());
            })
        .Field("rightToLeft", &UiStage::rightToLeft)
        .Method("Layer",
                [](UiStage& s, int d) {
                    // Layer answers a reference, so there is no null case to handle; the cast
                    // restores the component type.
                    return std::static_pointer_cast<UiComponent>(s.Layer(d).shared_from_this());
                })
        .Method("HitTest", [](UiStage& s, Vector2 p) { return Shared(s.HitTestStage(p)); })
        .Method("IsTouchOnUI",
                [](UiStage& s, Vector3 p) {
                    // Takes a Vector3 and drops z, so (120, 80, 5) is tested as (120, 80).
                    return s.IsTouchOnUI({p.x, p.y});
                })
        .Method("Tap", &UiStage::Tap)
        .Property("soundPlays", &UiStage::SoundPlays);

    // Everything here is static and goes by name or URL. Scripts never receive a package pointer,
    // only a bool telling whether there is one, so none can dangle after RemovePackage.
    m.Class<UiPackage>("UiPackage")
        .Static("AddPackage",
                [](const std::string& folder) { return UiPackage::AddPackage(folder) != nullptr; })
        .Static("IsLoaded", [](const std::string& n) { return UiPackage::GetByName(n) != nullptr; })
        .Static("CreateObject", [](const std::string& p,
                                   const std::string& i) { return UiPackage::CreateObject(p, i); })
        .Static("CreateObjectFromURL",
                [](const std::string& url) { return UiPackage::CreateObjectFromURL(url); })
        .Static("GetItemURL", [](const std::string& p,
                                 const std::string& i) { return UiPackage::GetItemURL(p, i); })
        .Static("RemovePackage", [](const std::string& n) { UiPackage::RemovePackage(n); })
        .Static("GetPackageNames", [] {
            // The names are copied into a snapshot, which packages added or removed later do not
            // change.
            std::vector<std::string> names;
            for (UiPackage* p : UiPackage::GetPackages()) names.push_back(p->Name());
            return names;
        });

    // No New is published, so a script can only read or kill a tweener it was given.
    m.Class<UiTweener>("UiTweener")
        .Property("value", [](const UiTweener& t) { return t.Value(); })
        .Property("completed", &UiTweener::Completed)
        .Property("normalizedTime", &UiTweener::NormalizedTime)
        .Method("Kill", &UiTweener::Kill);
    // Each call forwards to the one timer list behind UiTimers::Get(). Keep the id from Add or
    // AddUpdate: Remove and Exists need it.
    m.Class<UiTimers>("UiTimers")
        .Static(
            "AddUpdate",
            [](LuaFunction fn) { return UiTimers::Get().AddUpdate(LuaCallback(std::move(fn))); })
        .Static("Add",
                [](float interval, int repeat, LuaFunction fn) {
                    // LuaCallback throws on nil before Add is entered, so a refused call leaves no
                    // timer behind.
                    return UiTimers::Get().Add(interval, repeat, LuaCallback(std::move(fn)));
                })
        .Static("Remove", [](int id) { UiTimers::Get().Remove(id); })
        .Static("Exists", [](int id) { return UiTimers::Get().Exists(id); });
    // The on-screen labels of this frame: Label(x, y, width, height, text[, fontSize[, color]]),
    // a rectangle in screen pixels from the top-left corner; queue it again every frame.
    auto label = [](float x, float y, float w, float h, std::string text, int size,
                    engine::Color color) {
        // Only size and colour are set; the other style fields keep their defaults.
        engine::LabelStyle style;
        style.fontSize = size;
        style.textColor = color;
        // The casts cut toward zero, each value on its own: x 10.6 with width 20.6 gives 10 and
        // 20, so the right edge lies at 30, not 31.
        engine::ScreenLabels::Get().Label(
            {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)},
            std::move(text), style);
    };
    // The overloads capture `label` by copy, because they outlive this function; a reference to
    // the local would dangle.
    m.Class<engine::ScreenLabels>("ScreenLabels")
        .Static("Label",
                [label](float x, float y, float w, float h, std::string t) {
                    // With five arguments the text is white at size 14.
                    label(x, y, w, h, std::move(t), 14, engine::Color::White());
                })
        .Static("Label",
                [label](float x, float y, float w, float h, std::string t, int size) {
                    // With six, the size is the caller's and the colour still white; the
                    // seven-argument form is `label` itself.
                    label(x, y, w, h, std::move(t), size, engine::Color::White());
                })
        .Static("Label", label);
    // The numbers are written out by hand, unlike Corvanta.Ease, which is filled from the tween
    // library's own names. They must stay in step with the C++ code that reads them, and a value
    // from one table should not be used for the other.
    m.Enum("UiEase", {{"Linear", 0},
                      {"SineIn", 1},
                      {"SineOut", 2},
                      {"SineInOut", 3},
                      {"QuadIn", 4},
                      {"QuadOut", 5},
                      {"QuadInOut", 6},
                      {"CubicIn", 7},
                      {"CubicOut", 8},
                      {"CubicInOut", 9},
                      {"BackIn", 10},
                      {"BackOut", 11},
                      {"BackInOut", 12},
                      {"BounceOut", 13},
                      {"ElasticOut", 14}});
}

}  // namespace corvanta::platform::lua
