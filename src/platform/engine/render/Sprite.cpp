/*
 * Builds sprites, each a rectangle of a shared texture with a pivot and a scale, either directly
 * or from a texture's JSON settings. Settings may ask for one sprite over the whole texture, a
 * list of named ones, or both. Everything ends in Create, which refuses a rectangle outside the
 * texture. A bad entry in the list is reported and skipped, so the remaining ones still load.
 */
#include "platform/engine/render/Sprite.h"

#include <set>

namespace corvanta::platform::engine {
namespace {

// Writes out only after the whole value has passed, so a caller's default survives a malformed
// array.
bool ReadVector2(const nlohmann::json& j, Vector2& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    out = Vector2(j[0].get<float>(), j[1].get<float>());
    return true;
}

bool ReadRect(const nlohmann::json& j, Rect& out) {
    if (!j.is_array() || j.size() != 4) return false;
    for (const auto& v : j)
        if (!v.is_number()) return false;
    out = Rect(j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>());
    return true;
}

// Reads pivot and pixelsPerUnit of one sprite description (an object; anything else keeps the
// defaults).
bool ReadCommon(const nlohmann::json& j, Vector2& pivot, float& ppu, std::string& why) {
    // A plain "sprite": true arrives here as a boolean and keeps the caller's defaults.
    if (!j.is_object()) return true;
    if (auto p = j.find("pivot"); p != j.end() && !ReadVector2(*p, pivot)) {
        why = "\"pivot\" must be [x, y]";
        return false;
    }
    if (auto u = j.find("pixelsPerUnit"); u != j.end()) {
        // Checked after conversion to float, so a value too small for a float, which becomes 0, is
        // refused as well.
        if (!u->is_number() || u->get<float>() <= 0) {
            why = "\"pixelsPerUnit\" must be a positive number";
            return false;
        }
        ppu = u->get<float>();
    }
    return true;
}

}  // namespace

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, const Rect& rect,
                                       const Vector2& pivot, float pixelsPerUnit,
                                       std::string name) {
    // The far edges may touch the border: in a 64 pixel wide texture, x = 32 with width 32 passes
    // and width 33 fails. Writing !(pixelsPerUnit > 0) also refuses NaN.
    if (!texture || rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 ||
        rect.x + rect.width > static_cast<float>(texture->Width()) ||
        rect.y + rect.height > static_cast<float>(texture->Height()) || !(pixelsPerUnit > 0))
        return nullptr;
    auto sprite = std::make_shared<Sprite>();
    // Must come before the texture is moved away below, because an empty name falls back to the
    // texture's name.
    sprite->SetName(name.empty() ? texture->Name() : std::move(name));
    sprite->texture_ = std::move(texture);
    sprite->rect_ = rect;
    sprite->pivot_ = pivot;
    sprite->pixelsPerUnit_ = pixelsPerUnit;
    return sprite;
}

// Works from the settings alone, without the texture. Rectangles, pivots and duplicates are not
// checked, so a name listed here may still be refused by FromSettings.
std::vector<std::string> Sprite::DeclaredNames(const std::string& textureName,
                                               const nlohmann::json& settings) {
    std::vector<std::string> names;
    if (!settings.is_object()) return names;
    // Only an object or true asks for the whole-texture sprite; false and other types count as not
    // asked for. FromSettings uses the same condition, and the two must stay in step.
    if (auto s = settings.find("sprite");
        s != settings.end() && (s->is_object() || (s->is_boolean() && s->get<bool>())))
        names.push_back(textureName);
    if (auto list = settings.find("sprites"); list != settings.end() && list->is_array())
        for (const auto& e : *list)
            if (e.is_object() && e.contains("name") && e["name"].is_string())
                names.push_back(e["name"].get<std::string>());
    return names;
}

std::vector<std::shared_ptr<Sprite>> Sprite::FromSettings(const std::shared_ptr<Texture2D>& texture,
                                                          const nlohmann::json& settings,
                                                          std::vector<std::string>* errors) {
    std::vector<std::shared_ptr<Sprite>> out;
    if (!texture || !settings.is_object()) return out;
    auto fail = [&](const std::string& what) {
        // Errors are optional; with a null list, bad entries are skipped silently.
        if (errors) errors->push_back(what);
    };
    const Rect whole(0, 0, static_cast<float>(texture->Width()),
                     static_cast<float>(texture->Height()));
    if (auto s = settings.find("sprite");
        s != settings.end() && (s->is_object() || (s->is_boolean() && s->get<bool>()))) {
        Vector2 pivot(0.5f, 0.5f);
        float ppu = 100.0f;
        std::string why;
        if (!ReadCommon(*s, pivot, ppu, why)) {
            fail("sprite " + texture->Name() + ": " + why);
        } else if (auto sprite = Create(texture, whole, pivot, ppu, texture->Name())) {
            out.push_back(std::move(sprite));
        } else {
            // The rectangle is the whole texture and the scale has already been checked, so a zero
            // width or height is what remains for Create to refuse.
            fail("sprite " + texture->Name() + ": the texture is empty");
        }
    }
    auto list = settings.find("sprites");
    if (list == settings.end()) return out;
    if (!list->is_array()) {
        fail("\"sprites\" must be an array");
        return out;
    }
    std::set<std::string> seen;
    // The whole-texture sprite has taken the texture's name, so a list entry of that name counts
    // as a duplicate.
    for (const auto& s : out) seen.insert(s->Name());
    for (const auto& e : *list) {
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string()) {
            fail("every sprite needs a \"name\"");
            continue;
        }
        std::string name = e["name"].get<std::string>();
        // The name is claimed before the rest of the entry is checked. If the first entry then
        // fails, a second one of that name is still reported as declared twice.
        if (!seen.insert(name).second) {
            fail("sprite " + name + " is declared twice");
            continue;
        }
        // An entry without "rect" covers the whole texture.
        Rect rect = whole;
        if (auto r = e.find("rect"); r != e.end() && !ReadRect(*r, rect)) {
            fail("sprite " + name + ": \"rect\" must be [x, y, width, height]");
            continue;
        }
        Vector2 pivot(0.5f, 0.5f);
        float ppu = 100.0f;
        std::string why;
        if (!ReadCommon(e, pivot, ppu, why)) {
            fail("sprite " + name + ": " + why);
            continue;
        }
        auto sprite = Create(texture, rect, pivot, ppu, name);
        if (!sprite) {
            fail("sprite " + name + ": the rect does not lie inside the " +
                 std::to_string(texture->Width()) + "x" + std::to_string(texture->Height()) +
                 " texture");
            continue;
        }
        out.push_back(std::move(sprite));
    }
    return out;
}

// Scales the pixel rectangle to texture coordinates: (32, 0, 32, 32) in a 64x64 texture gives
// (0.5, 0, 0.5, 0.5). Without a texture the divisors are 1, which avoids dividing by zero.
Rect Sprite::UvRect() const {
    float w = texture_ ? static_cast<float>(texture_->Width()) : 1.0f;
    float h = texture_ ? static_cast<float>(texture_->Height()) : 1.0f;
    return Rect(rect_.x / w, rect_.y / h, rect_.width / w, rect_.height / h);
}

Color Sprite::GetPixel(int x, int y) const {
    if (!texture_) return Color::Clear();
    // x and y count from the rectangle's corner, whose fraction is cut off: a corner at 10.5 with
    // x = 2 reads texture column 12.
    return texture_->GetPixel(static_cast<int>(rect_.x) + x, static_cast<int>(rect_.y) + y);
}

}  // namespace corvanta::platform::engine
