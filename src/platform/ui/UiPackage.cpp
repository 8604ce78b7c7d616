/*
 * Loads UI packages from a folder, an asset bundle or JSON text, and turns their items into
 * widgets, textures and sounds. Both AddPackage forms only find the description and supply a
 * reader; AddPackageFromJson then indexes the items and files the package in a process-wide list.
 * Resources are read on first request and cached per package, failures included. CreateObject
 * passes a component's description to Build, which recurses through children and references, while
 * Apply sets the properties widgets share. Extension classes must be set before the components
 * that name them are built, and removing a package ends the life of its items.
 */
#include "platform/ui/UiPackage.h"

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/text/Font.h"
#include "platform/ui/TranslationSource.h"
#include "platform/ui/UiWidgets.h"

namespace corvanta::platform::ui {

using engine::Log;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Built on first use, so it doesn't depend on the order in which static objects in other source
// files are set up. The unique pointers keep each package at a fixed address while the list grows,
// which the raw pointers handed out rely on.
std::vector<std::unique_ptr<UiPackage>>& Packages() {
    static std::vector<std::unique_ptr<UiPackage>> p;
    return p;
}

// The transparent comparator lets Find-style lookups take a string_view without building a string
// first.
std::map<std::string, UiPackage::Extension, std::less<>>& Extensions() {
    static std::map<std::string, UiPackage::Extension, std::less<>> e;
    return e;
}

// Components nest; a description deeper than this is refused rather than recursed into.
constexpr int kMaxDepth = 32;

// A value of the wrong type counts as absent, here and in the two readers below, so a badly typed
// entry falls back instead of throwing.
float Num(const json& d, const char* key, float fallback) {
    auto it = d.find(key);
    return it != d.end() && it->is_number() ? it->get<float>() : fallback;
}

std::string Str(const json& d, const char* key, const std::string& fallback = "") {
    auto it = d.find(key);
    return it != d.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool Bool(const json& d, const char* key, bool fallback) {
    auto it = d.find(key);
    return it != d.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

Color ColorOf(const json& d, const char* key, Color fallback) {
    Color c = fallback;
    const std::string s = Str(d, key);
    if (!s.empty()) Color::TryParseHtmlString(s, c);
    return c;
}

std::shared_ptr<engine::Asset> ReadFileAsset(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::string ext = path.extension().string();
    // Lowercased so that .PNG and .png take the same path. The cast to unsigned char is required
    // because tolower is undefined for negative char values other than EOF.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string error;
    const std::string name = path.stem().string();
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg")
        return engine::Texture2D::Decode(name, bytes, &error);
    if (ext == ".wav") return engine::AudioClip::FromWav(name, bytes, &error);
    if (ext == ".ttf" || ext == ".otf")
        return engine::Font::FromBytes(name, std::move(bytes), &error);
    // Any other extension is kept as raw bytes in a text asset, so an unknown file type is not an
    // error here.
    return std::make_shared<engine::TextAsset>(name, std::move(bytes));
}

// An image item's "scale9grid": [x, y, width, height] in its picture's pixels.
std::optional<UiRect> Scale9Grid(const UiPackageItem& item) {
    const auto it = item.desc.find("scale9grid");
    // An absent or null entry means the picture has no grid and passes quietly; only a malformed
    // one is worth the warning below.
    if (it == item.desc.end() || it->is_null()) return std::nullopt;
    if (!it->is_array() || it->size() != 4 ||
        !std::all_of(it->begin(), it->end(), [](const json& v) { return v.is_number(); }) ||
        (*it)[2].get<float>() < 0 || (*it)[3].get<float>() < 0) {
        Log::Warning("UI package item " + item.name +
                     ": scale9grid is not [x, y, width, height]; the picture stretches whole");
        return std::nullopt;
    }
    return UiRect{(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(),
                  (*it)[3].get<float>()};
}

}  // namespace

std::string UiPackageItem::URL() const {
    // The owner supplies the package half of the address; an item without an owner has no URL.
    return owner ? UiPackage::GetItemURL(owner->Name(), name) : "";
}

UiPackage* UiPackage::AddPackage(const std::string& folder, std::string* error) {
    const fs::path dir(folder);
    std::ifstream in(dir / "package.json", std::ios::binary);
    if (!in) {
        const std::string why = "no package.json in " + folder;
        Log::Error("UI package: " + why);
        if (error) *error = why;
        return nullptr;
    }
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The reader outlives this call, since the package keeps it for loading resources later, so it
    // captures the folder path by value.
    return AddPackageFromJson(
        text,
        [dir](const std::string& file) -> std::shared_ptr<engine::Asset> {
            // Resource names stay inside the package folder.
            const fs::path p = fs::path(file).lexically_normal();
            // Checked after normalising: "a/../b.png" becomes "b.png" and is accepted, while
            // "a/../../b.png" becomes "../b.png" and is refused.
            if (p.is_absolute() || (!p.empty() && *p.begin() == "..")) return nullptr;
            return ReadFileAsset(dir / p);
        },
        error);
}

UiPackage* UiPackage::AddPackage(std::shared_ptr<engine::AssetBundle> description,
                                 std::shared_ptr<engine::AssetBundle> resources,
                                 std::string* error) {
    if (!description) {
        if (error) *error = "no description bundle";
        Log::Error("UI package: no description bundle");
        return nullptr;
    }
    auto desc = description->LoadAsset<engine::TextAsset>("package.json");
    // The description may be stored with or without its extension, so both names are tried.
    if (!desc) desc = description->LoadAsset<engine::TextAsset>("package");
    if (!desc) {
        const std::string why =
            "bundle " + description->BundleName() + " holds no package description";
        Log::Error("UI package: " + why);
        if (error) *error = why;
        return nullptr;
    }
    // One bundle may serve as both. The reader below captures this shared pointer, which keeps the
    // bundle object alive as long as the reader exists.
    auto res = resources ? resources : description;
    return AddPackageFromJson(
        desc->Text(),
        [res](const std::string& file) -> std::shared_ptr<engine::Asset> {
            // Bundle entries are named without their extension.
            std::string name = fs::path(file).stem().string();
            // The folder part goes too: "icons/coin.png" is looked up as "coin", so files in
            // different folders need different stems.
            return res->LoadAsset(name);
        },
        error);
}

// Checks the description fully before anything is registered, so a failed call leaves the package
// list unchanged. The item descriptions are copied out of the parsed text, which isn't needed
// afterwards.
UiPackage* UiPackage::AddPackageFromJson(std::string_view text, ResourceReader reader,
                                         std::string* error) {
    auto fail = [&](const std::string& why) -> UiPackage* {
        Log::Error("UI package: " + why);
        if (error) *error = why;
        return nullptr;
    };
    // The last argument turns exceptions off; broken text comes back as a discarded value, tested
    // on the next line.
    json d = json::parse(text, nullptr, false);
    if (d.is_discarded() || !d.is_object()) return fail("the description does not parse");
    const std::string name = Str(d, "name");
    if (name.empty()) return fail("the description names no package");
    // A name is loaded once. A second load gets the existing package, and the new description and
    // reader are dropped, so replacing a package means removing it first.
    if (UiPackage* existing = GetByName(name)) return existing;
    std::unique_ptr<UiPackage> pkg(new UiPackage());
    pkg->name_ = name;
    pkg->reader_ = std::move(reader);
    auto items = d.find("items");
    if (items != d.end() && items->is_array()) {
        for (const auto& it : *items) {
            if (!it.is_object() || Str(it, "name").empty()) continue;
            auto item = std::make_unique<UiPackageItem>();
            item->name = Str(it, "name");
            item->type = Str(it, "type", "component");
            item->desc = it;
            // Stays valid when the package is moved into the list below, because only the unique
            // pointer moves and not the package it owns.
            item->owner = pkg.get();
            // When two items share a name, the later one is found by name; the earlier stays in
            // items_ but can't be reached through this map.
            pkg->byName_[item->name] = item.get();
            pkg->items_.push_back(std::move(item));
        }
    }
    Packages().push_back(std::move(pkg));
    return Packages().back().get();
}

UiPackage* UiPackage::GetByName(std::string_view name) {
    for (auto& p : Packages())
        if (p->name_ == name) return p.get();
    return nullptr;
}

// Gives a snapshot in load order. The pointers still belong to the list and die with their
// packages.
std::vector<UiPackage*> UiPackage::GetPackages() {
    std::vector<UiPackage*> out;
    for (auto& p : Packages()) out.push_back(p.get());
    return out;
}

void UiPackage::RemovePackage(std::string_view name) {
    auto& all = Packages();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if ((*it)->name_ == name) {
            // Destroys the package together with its items, so any UiPackage or UiPackageItem
            // pointer obtained earlier is dangling after this. Names are unique in the list, and
            // the erase invalidates the iterator, hence the immediate return.
            all.erase(it);
            return;
        }
    }
}

void UiPackage::RemoveAllPackages() {
    Packages().clear();
}

std::string UiPackage::GetItemURL(std::string_view package, std::string_view item) {
    return std::string(kUrlPrefix) + std::string(package) + "/" + std::string(item);
}

UiPackageItem* UiPackage::GetItemByURL(std::string_view url) {
    if (!IsPackageURL(url)) return nullptr;
    url.remove_prefix(kUrlPrefix.size());
    const auto slash = url.find('/');
    if (slash == std::string_view::npos) return nullptr;
    UiPackage* p = GetByName(url.substr(0, slash));
    return p ? p->GetItem(url.substr(slash + 1)) : nullptr;
}

UiObjectPtr UiPackage::CreateObject(std::string_view package, std::string_view item) {
    UiPackage* p = GetByName(package);
    if (!p) {
        Log::Warning("UI package: " + std::string(package) + " is not loaded");
        return nullptr;
    }
    return p->CreateObject(item);
}

UiObjectPtr UiPackage::CreateObjectFromURL(std::string_view url) {
    UiPackageItem* item = GetItemByURL(url);
    // Building is left to the item's owner, so plain names inside its description are looked up in
    // the right package.
    if (!item || !item->owner) {
        Log::Warning("UI package: no item at " + std::string(url));
        return nullptr;
    }
    return item->owner->CreateObject(item->name);
}

void UiPackage::SetExtension(std::string className, Extension make) {
    // Setting a class name again replaces its maker. Build looks it up each time, so widgets that
    // already exist are not affected.
    Extensions()[std::move(className)] = std::move(make);
}

void UiPackage::RemoveExtension(std::string_view className) {
    auto it = Extensions().find(className);
    if (it != Extensions().end()) Extensions().erase(it);
}

UiPackageItem* UiPackage::GetItem(std::string_view name) {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

// Finds the file through the item of that name when there is one, and otherwise tries the name
// with .png added. Many pictures can share the texture returned, since it is read once and kept.
std::shared_ptr<engine::Texture> UiPackage::Atlas(const std::string& name) {
    if (auto it = atlases_.find(name); it != atlases_.end()) return it->second;
    std::shared_ptr<engine::Texture> tex;
    UiPackageItem* item = GetItem(name);
    const std::string file = item ? Str(item->desc, "file", name + ".png") : name + ".png";
    // An asset of another kind fails the cast and is reported like a missing file.
    if (reader_) tex = std::dynamic_pointer_cast<engine::Texture>(reader_(file));
    if (!tex) Log::Error("UI package " + name_ + ": atlas " + file + " is missing");
    // A failure is stored as well, so a missing atlas is logged once and not read again for every
    // picture on it.
    atlases_[name] = tex;
    return tex;
}

// An image comes either from a rectangle of a shared atlas or from a file of its own, depending on
// whether its description has an "atlas" entry. Unknown names and items of other types give null
// before anything is cached.
UiTexturePtr UiPackage::GetItemTexture(std::string_view itemName) {
    if (auto it = textures_.find(itemName); it != textures_.end()) return it->second;
    UiPackageItem* item = GetItem(itemName);
    if (!item || item->type != "image") return nullptr;
    UiTexturePtr t;
    const auto& d = item->desc;
    if (d.contains("atlas")) {
        auto atlas = Atlas(Str(d, "atlas"));
        const auto& r = d.value("rect", json::array());
        if (atlas && r.is_array() && r.size() == 4 && r[0].is_number() && r[3].is_number())
            t = std::make_shared<UiTexture>(
                atlas,
                UiRect{r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()},
                Bool(d, "rotated", false));
    } else {
        const std::string file = Str(d, "file", item->name + ".png");
        auto tex = reader_ ? std::dynamic_pointer_cast<engine::Texture>(reader_(file)) : nullptr;
        if (tex)
            t = std::make_shared<UiTexture>(tex);
        else
            Log::Error("UI package " + name_ + ": picture " + file + " is missing");
    }
    // Null is cached too: a picture that failed stays failed for the life of this package, without
    // another read.
    textures_[item->name] = t;
    return t;
}

std::shared_ptr<engine::AudioClip> UiPackage::GetItemSound(std::string_view itemName) {
    if (auto it = sounds_.find(itemName); it != sounds_.end()) return it->second;
    UiPackageItem* item = GetItem(itemName);
    if (!item || item->type != "sound") return nullptr;
    const std::string file = Str(item->desc, "file", item->name + ".wav");
    auto clip = reader_ ? std::dynamic_pointer_cast<engine::AudioClip>(reader_(file)) : nullptr;
    if (!clip) Log::Error("UI package " + name_ + ": sound " + file + " is missing");
    // As with textures, a missing sound is remembered, so the error and the read happen once.
    sounds_[item->name] = clip;
    return clip;
}

std::shared_ptr<engine::Asset> UiPackage::GetItemAsset(std::string_view itemName) {
    UiPackageItem* item = GetItem(itemName);
    if (!item) return nullptr;
    if (item->type == "image") {
        // Images and sounds go through their caches; other items are read again on every call, and
        // an item without a file gives null.
        auto t = GetItemTexture(itemName);
        return t ? t->Native() : nullptr;
    }
    if (item->type == "sound") return GetItemSound(itemName);
    const std::string file = Str(item->desc, "file");
    return reader_ && !file.empty() ? reader_(file) : nullptr;
}

// Image items are made directly, because Build reads an image description as a placement that
// points to a picture through "src", not as the picture itself. Components go through Build at
// depth 0, and items of other types can't become widgets.
UiObjectPtr UiPackage::CreateObject(std::string_view itemName) {
    UiPackageItem* item = GetItem(itemName);
    if (!item) {
        Log::Warning("UI package " + name_ + ": no item " + std::string(itemName));
        return nullptr;
    }
    if (item->type == "image") {
        auto img = std::make_shared<UiImage>();
        img->SetTexture(GetItemTexture(itemName));
        img->scale9Grid = Scale9Grid(*item);
        img->resourceURL = item->URL();
        img->name = item->name;
        return img;
    }
    if (item->type != "component") {
        Log::Warning("UI package " + name_ + ": item " + item->name + " is not a component");
        return nullptr;
    }
    // Works on a copy, since the stored description is used again for the next object and must
    // keep its own "src".
    json d = item->desc;
    d["src"] = nullptr;  // the item itself, not a reference to another
    UiObjectPtr o = Build(d, 0);
    if (o) {
        o->resourceURL = item->URL();
        if (o->name.empty()) o->name = item->name;
    }
    return o;
}

// Every missing key falls back to the widget's current value, so Apply can run twice on one
// widget: first with the item's description, then with the placement that refers to it. An item of
// 200 x 100 placed with only a width of 300 ends at 300 x 100.
void UiPackage::Apply(UiObject& o, const json& d) {
    o.name = Str(d, "name", o.name);
    if (d.contains("width") || d.contains("height"))
        o.SetSize(Num(d, "width", o.Width()), Num(d, "height", o.Height()));
    o.SetPosition(Num(d, "x", o.X()), Num(d, "y", o.Y()));
    // Scale and pivot are taken only as arrays of exactly two entries; any other shape leaves the
    // current values.
    if (auto s = d.find("scale"); s != d.end() && s->is_array() && s->size() == 2)
        o.SetScale((*s)[0].get<float>(), (*s)[1].get<float>());
    if (auto p = d.find("pivot"); p != d.end() && p->is_array() && p->size() == 2)
        o.SetPivot((*p)[0].get<float>(), (*p)[1].get<float>());
    o.SetRotation(Num(d, "rotation", o.Rotation()));
    o.SetAlpha(Num(d, "alpha", o.Alpha()));
    o.SetVisible(Bool(d, "visible", o.Visible()));
    o.SetTouchable(Bool(d, "touchable", o.Touchable()));
    o.SetGrayed(Bool(d, "grayed", o.Grayed()));
    o.tag = static_cast<int>(Num(d, "tag", static_cast<float>(o.tag)));
    o.data = Str(d, "data", o.data);
}

// Makes one widget from its description and returns null when it can't, which the caller treats as
// a child to leave out. References are followed first; then the type picks the widget class, and
// containers build their children by calling this again.
UiObjectPtr UiPackage::Build(const json& d, int depth) {
    // Also stops components that contain themselves. Each nested reference uses two levels, one
    // for the placement and one for the referenced item, so an item holding itself builds at
    // depths 0, 2, 4 up to 32, and the placement at 33 is refused.
    if (depth > kMaxDepth) {
        Log::Error("UI package " + name_ + ": components nest deeper than " +
                   std::to_string(kMaxDepth));
        return nullptr;
    }
    std::string type = Str(d, "type", "component");
    // Component items may be of another widget kind ("kind": "button" / "list").
    if (type == "component" && d.contains("kind")) type = Str(d, "kind", type);
    // A reference to another component item of this (or another) package.
    if (Str(d, "type", "component") == "component" && d.contains("src") && d["src"].is_string()) {
        // The test above reads "type" again because the local copy may already hold the kind. A
        // placement with "src" is thus a reference even when it names a kind, and the referenced
        // item's own kind decides the class.
        std::string src = d["src"];
        // A full URL may lead to another package; a plain name is looked up in this one.
        UiPackageItem* ref = UiPackage::IsPackageURL(src) ? GetItemByURL(src) : GetItem(src);
        if (!ref || ref->type != "component" || ref == nullptr) {
            Log::Warning("UI package " + name_ + ": no component " + src);
            return nullptr;
        }
        json inner = ref->desc;
        // Clearing "src" makes the next Build treat the description as the item itself, so a
        // reference is followed one step and not on through a further "src" of that item.
        inner["src"] = nullptr;
        // The owning package does the building, so plain names inside the item, such as pictures
        // and sounds, resolve there and not in the package that placed it.
        UiObjectPtr o = ref->owner->Build(inner, depth + 1);
        if (o) {
            o->resourceURL = ref->URL();
            // The placement wins over the item's own values, but only for what Apply reads:
            // "children", "clip" or "opaque" on a reference have no effect. ConstructFromXML has
            // already run by now and saw the item's values, not these.
            Apply(*o, d);
        }
        return o;
    }
    UiObjectPtr o;
    // Swaps the default widget for one made by the registered class named in "extension". An
    // unknown class, or a maker that returns null, keeps the default, so the layout still appears.
    auto asComponent = [&](std::shared_ptr<UiComponent> c) {
        const std::string ext = Str(d, "extension");
        if (!ext.empty()) {
            auto it = Extensions().find(ext);
            if (it != Extensions().end()) {
                if (auto made = it->second()) c = std::move(made);
            } else {
                Log::Warning("UI package " + name_ + ": no class " + ext +
                             "; a plain component is used");
            }
        }
        return c;
    };
    if (type == "image") {
        auto img = std::make_shared<UiImage>();
        const std::string src = Str(d, "src");
        UiPackageItem* ref = UiPackage::IsPackageURL(src) ? GetItemByURL(src) : GetItem(src);
        if (ref && ref->owner) {
            // The texture comes from the owner's cache, so all placements of a picture share it.
            // The grid belongs to the picture item, not to the placement.
            img->SetTexture(ref->owner->GetItemTexture(ref->name));
            img->scale9Grid = Scale9Grid(*ref);
        } else if (!src.empty())
            Log::Warning("UI package " + name_ + ": no picture " + src);
        img->color = ColorOf(d, "color", img->color);
        o = img;
    } else if (type == "text" || type == "richtext") {
        // Both text kinds share this setup and differ in class and in default sizing: plain text
        // fits both directions, rich text only its height. Unrecognised alignment words mean left
        // and top, and an unrecognised "autoSize" means both.
        std::shared_ptr<UiTextField> t =
            type == "text" ? std::make_shared<UiTextField>() : std::make_shared<UiRichTextField>();
        t->style.fontSize = static_cast<int>(Num(d, "fontSize", 14));
        t->style.color = ColorOf(d, "color", t->style.color);
        const std::string align = Str(d, "align", "left");
        t->style.align = align == "center"  ? engine::TextAlign::Center
                         : align == "right" ? engine::TextAlign::Right
                                            : engine::TextAlign::Left;
        const std::string valign = Str(d, "verticalAlign", "top");
        t->style.verticalAlign = valign == "middle"   ? engine::VerticalAlign::Middle
                                 : valign == "bottom" ? engine::VerticalAlign::Bottom
                                                      : engine::VerticalAlign::Top;
        const std::string autoSize = Str(d, "autoSize", type == "text" ? "both" : "height");
        t->autoSize = autoSize == "none"     ? UiAutoSize::None
                      : autoSize == "height" ? UiAutoSize::Height
                                             : UiAutoSize::Both;
        t->singleLine = Bool(d, "singleLine", false);
        t->upperCase = Bool(d, "upperCase", false);
        t->templateVars = Bool(d, "templateVars", false);
        // Size and position are in place before the text is set. This branch returns on its own,
        // so the shared Apply further down doesn't run a second time.
        Apply(*t, d);
        // A text with a "key" takes its words from the installed translation source.
        std::string text = Str(d, "text");
        if (const std::string key = Str(d, "key"); !key.empty())
            if (auto source = TranslationSource::Current()) text = source->Translate(key, text);
        t->SetText(std::move(text));
        return t;
    } else if (type == "loader") {
        // The fill mode and size are set before the URL, so they are already in place when the
        // loader is told what to show.
        auto l = CreateLoader();
        const std::string fill = Str(d, "fill", "none");
        l->fill = fill == "scale"         ? UiFillType::Scale
                  : fill == "scaleFree"   ? UiFillType::ScaleFree
                  : fill == "matchHeight" ? UiFillType::ScaleMatchHeight
                  : fill == "matchWidth"  ? UiFillType::ScaleMatchWidth
                                          : UiFillType::None;
        Apply(*l, d);
        l->SetUrl(Str(d, "url"));
        return l;
    } else if (type == "graph") {
        auto g = std::make_shared<UiGraph>();
        const std::string shape = Str(d, "shape", "none");
        g->shape = shape == "rect"      ? UiGraphShape::Rect
                   : shape == "ellipse" ? UiGraphShape::Ellipse
                   : shape == "polygon" ? UiGraphShape::Polygon
                                        : UiGraphShape::None;
        g->fillColor = ColorOf(d, "fillColor", g->fillColor);
        g->lineColor = ColorOf(d, "lineColor", g->lineColor);
        g->lineSize = Num(d, "lineSize", 0);
        // Points are a flat list of x, y pairs. A leftover last number is ignored: [0, 0, 10, 0,
        // 5] gives (0, 0) and (10, 0). Writing the test as i + 1 < size avoids the unsigned wrap
        // that size - 1 would cause on an empty list.
        if (auto pts = d.find("points"); pts != d.end() && pts->is_array())
            for (std::size_t i = 0; i + 1 < pts->size(); i += 2)
                if ((*pts)[i].is_number() && (*pts)[i + 1].is_number())
                    g->points.push_back({(*pts)[i].get<float>(), (*pts)[i + 1].get<float>()});
        o = g;
    } else if (type == "button") {
        // The extension may be a class that isn't a button; the cast then gives null and a plain
        // button takes its place, because the fields below exist only on UiButton.
        auto b = std::dynamic_pointer_cast<UiButton>(asComponent(std::make_shared<UiButton>()));
        if (!b) b = std::make_shared<UiButton>();
        const std::string mode = Str(d, "mode", "common");
        b->mode = mode == "check"   ? UiButtonMode::Check
                  : mode == "radio" ? UiButtonMode::Radio
                                    : UiButtonMode::Common;
        b->sound = Str(d, "sound");
        if (!b->sound.empty() && !IsPackageURL(b->sound)) b->sound = GetItemURL(name_, b->sound);
        o = b;
    } else if (type == "list") {
        auto l = std::dynamic_pointer_cast<UiList>(asComponent(std::make_shared<UiList>()));
        // Same rule as for buttons: an extension that isn't a list is replaced by a plain one.
        if (!l) l = std::make_shared<UiList>();
        const std::string layout = Str(d, "layout", "column");
        l->layout = layout == "row"    ? UiListLayout::SingleRow
                    : layout == "flow" ? UiListLayout::FlowHorizontal
                                       : UiListLayout::SingleColumn;
        l->lineGap = Num(d, "lineGap", 0);
        l->columnGap = Num(d, "columnGap", 0);
        l->defaultItem = Str(d, "defaultItem");
        // Qualified with this package's name for the same reason as the button's sound, so the
        // list can find its item template from the string alone.
        if (!l->defaultItem.empty() && !IsPackageURL(l->defaultItem))
            l->defaultItem = GetItemURL(name_, l->defaultItem);
        o = l;
    } else if (type == "component") {
        o = asComponent(std::make_shared<UiComponent>());
    } else {
        Log::Warning("UI package " + name_ + ": unknown widget type " + type);
        return nullptr;
    }
    // The component gets its own size and position before its children are built and added.
    Apply(*o, d);
    if (auto* c = dynamic_cast<UiComponent*>(o.get())) {
        c->clipChildren = Bool(d, "clip", c->clipChildren);
        c->opaque = Bool(d, "opaque", c->opaque);
        // Children are added in description order, which is also drawing order, so later entries
        // lie on top. One that can't be built is left out and the rest go on.
        if (auto kids = d.find("children"); kids != d.end() && kids->is_array())
            for (const auto& k : *kids)
                if (k.is_object())
                    if (auto child = Build(k, depth + 1)) c->AddChild(child);
        // In a list's description "items" is a number of entries, unlike the array of the same
        // name at the top of a package. It is applied after the layout, gaps and default item are
        // set.
        if (auto* list = dynamic_cast<UiList*>(c); list && d.contains("items"))
            list->SetNumItems(static_cast<int>(Num(d, "items", 0)));
        // Runs last, so an override finds its children in place. Nested components finish their
        // own call first, because each child is fully built before it is added.
        c->ConstructFromXML();
    }
    return o;
}

}  // namespace corvanta::platform::ui
