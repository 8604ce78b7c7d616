/*
 * Keeps a shader together with named values, one map per kind, and builds such a material from
 * JSON. Reading an unset name gives a neutral default instead of failing. A null shader is
 * replaced by the default one in both the constructor and SetShader. FromJson fills a new material
 * section by section: malformed data gives null and a message, while an unknown shader or texture
 * only logs a warning.
 */
#include "platform/engine/render/Material.h"

#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {
namespace {

template <class M>
std::vector<std::string> Keys(const M& map) {
    std::vector<std::string> out;
    for (const auto& [k, v] : map) out.push_back(k);
    return out;
}

// Takes an HTML colour string or an array of three or four numbers; without a fourth the alpha is
// 1, so [1, 0.5, 0] is opaque. Elements are all checked before c is written, so a rejected array
// leaves it unchanged.
bool ReadColor(const nlohmann::json& j, Color& c) {
    if (j.is_string()) return Color::TryParseHtmlString(j.get<std::string>(), c);
    if (!j.is_array() || j.size() < 3 || j.size() > 4) return false;
    for (const auto& v : j)
        if (!v.is_number()) return false;
    c = Color(j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
              j.size() > 3 ? j[3].get<float>() : 1.0f);
    return true;
}

bool ReadVector(const nlohmann::json& j, Vector4& v) {
    if (!j.is_array() || j.size() < 2 || j.size() > 4) return false;
    for (const auto& e : j)
        if (!e.is_number()) return false;
    // Components that are not given stay 0: [3, 4] becomes (3, 4, 0, 0).
    v = Vector4(0, 0, 0, 0);
    for (std::size_t i = 0; i < j.size(); ++i) v[static_cast<int>(i)] = j[i].get<float>();
    return true;
}

}  // namespace

Material::Material(std::shared_ptr<Shader> shader) : shader_(shader ? shader : Shader::Default()) {
    // Set from the start, because GetColor answers a clear colour for an unset name, which would
    // make an untouched material transparent black instead of white.
    colors_[kColorProperty] = Color::White();
}

// Values are copied into the new material's own maps, but the shader and the textures are shared
// with the source. The Asset base is built fresh, so the name has to be carried over by hand.
Material::Material(const Material& source)
    : Asset(),
      shader_(source.shader_),
      renderQueue_(source.renderQueue_),
      floats_(source.floats_),
      colors_(source.colors_),
      vectors_(source.vectors_),
      textures_(source.textures_),
      scaleOffsets_(source.scaleOffsets_),
      matrices_(source.matrices_),
      keywords_(source.keywords_) {
    SetName(source.Name());
}

void Material::SetShader(std::shared_ptr<Shader> shader) {
    shader_ = shader ? std::move(shader) : Shader::Default();
}

int Material::RenderQueue() const {
    // A negative queue means that the material has no override and follows its shader.
    if (renderQueue_ >= 0) return renderQueue_;
    return shader_ ? shader_->RenderQueue() : Shader::kGeometryQueue;
}

// Texture scales and offsets and keywords do not count as properties here.
bool Material::HasProperty(std::string_view name) const {
    return floats_.count(name) || colors_.count(name) || vectors_.count(name) ||
           textures_.count(name) || matrices_.count(name);
}

// Scale is in x and y and offset in z and w; an unset name gives (1, 1, 0, 0), which leaves
// texture coordinates unchanged.
Vector4 Material::GetTextureScaleOffset(std::string_view name) const {
    auto it = scaleOffsets_.find(name);
    return it == scaleOffsets_.end() ? Vector4(1, 1, 0, 0) : it->second;
}

Vector2 Material::GetTextureScale(std::string_view name) const {
    Vector4 so = GetTextureScaleOffset(name);
    return {so.x, so.y};
}

Vector2 Material::GetTextureOffset(std::string_view name) const {
    Vector4 so = GetTextureScaleOffset(name);
    return {so.z, so.w};
}

// Reads the whole vector first so that the offset survives: scale (2, 3) on (1, 1, 0.5, 0) stores
// (2, 3, 0.5, 0). SetTextureOffset keeps the scale in the same way.
void Material::SetTextureScale(const std::string& name, const Vector2& scale) {
    Vector4 so = GetTextureScaleOffset(name);
    scaleOffsets_[name] = Vector4(scale.x, scale.y, so.z, so.w);
}

void Material::SetTextureOffset(const std::string& name, const Vector2& offset) {
    Vector4 so = GetTextureScaleOffset(name);
    scaleOffsets_[name] = Vector4(so.x, so.y, offset.x, offset.y);
}

Matrix4x4 Material::GetMatrix(std::string_view name) const {
    auto it = matrices_.find(name);
    return it == matrices_.end() ? Matrix4x4::Identity() : it->second;
}

float Material::GetFloat(std::string_view name) const {
    auto it = floats_.find(name);
    return it == floats_.end() ? 0.0f : it->second;
}

Color Material::GetColor(std::string_view name) const {
    auto it = colors_.find(name);
    return it == colors_.end() ? Color::Clear() : it->second;
}

Vector4 Material::GetVector(std::string_view name) const {
    auto it = vectors_.find(name);
    return it == vectors_.end() ? Vector4(0, 0, 0, 0) : it->second;
}

// Null both for a name that was never set and for one stored with no texture.
std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : it->second;
}

// Merges rather than replaces: names in both take the other's value, and names only here stay.
// Shader, render queue and keywords are left alone.
void Material::CopyPropertiesFromMaterial(const Material& other) {
    if (&other == this) return;
    for (const auto& [k, v] : other.floats_) floats_[k] = v;
    for (const auto& [k, v] : other.colors_) colors_[k] = v;
    for (const auto& [k, v] : other.vectors_) vectors_[k] = v;
    for (const auto& [k, v] : other.textures_) textures_[k] = v;
    for (const auto& [k, v] : other.scaleOffsets_) scaleOffsets_[k] = v;
    for (const auto& [k, v] : other.matrices_) matrices_[k] = v;
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return keywords_.count(keyword) > 0;
}

std::vector<std::string> Material::FloatNames() const {
    return Keys(floats_);
}
std::vector<std::string> Material::ColorNames() const {
    return Keys(colors_);
}
std::vector<std::string> Material::VectorNames() const {
    return Keys(vectors_);
}
std::vector<std::string> Material::TextureNames() const {
    return Keys(textures_);
}
std::vector<std::string> Material::MatrixNames() const {
    return Keys(matrices_);
}

// The error string must be empty on entry, since the last check treats any text in it as a
// failure.
std::shared_ptr<Material> Material::FromJson(std::string name, const nlohmann::json& d,
                                             AssetSource& source, std::string& error) {
    if (!d.is_object()) {
        error = "a material must be a JSON object";
        return nullptr;
    }
    std::shared_ptr<Shader> shader;
    if (auto s = d.find("shader"); s != d.end()) {
        if (!s->is_string()) {
            error = "\"shader\" must be a shader name";
            return nullptr;
        }
        shader = Shader::Find(s->get<std::string>());
        // The null shader is passed on to the constructor, which puts the default in its place.
        if (!shader)
            Log::Warning("Material " + name + ": unknown shader '" + s->get<std::string>() +
                         "', using " + Shader::kDefaultName);
    }
    auto m = std::make_shared<Material>(shader);
    m->SetName(std::move(name));
    if (auto q = d.find("renderQueue"); q != d.end()) {
        if (!q->is_number_integer()) {
            error = "\"renderQueue\" must be an integer";
            return nullptr;
        }
        m->SetRenderQueue(q->get<int>());
    }
    if (auto k = d.find("keywords"); k != d.end()) {
        if (!k->is_array()) {
            error = "\"keywords\" must be an array of names";
            return nullptr;
        }
        for (const auto& w : *k)
            if (w.is_string()) m->EnableKeyword(w.get<std::string>());
    }
    // Answers null both for an absent section and for one of the wrong type; only the second sets
    // error. The callers below skip the section either way, and the check at the end of FromJson
    // tells the two apart.
    auto section = [&](const char* key) -> const nlohmann::json* {
        auto it = d.find(key);
        if (it == d.end()) return nullptr;
        if (!it->is_object()) {
            error = std::string("\"") + key + "\" must be an object of named values";
            return nullptr;
        }
        return &*it;
    };
    if (const auto* floats = section("floats")) {
        for (auto it = floats->begin(); it != floats->end(); ++it) {
            // The comma operator stores the message first and then returns null.
            if (!it->is_number()) return error = "float " + it.key() + " must be a number", nullptr;
            m->SetFloat(it.key(), it->get<float>());
        }
    }
    if (const auto* colors = section("colors")) {
        for (auto it = colors->begin(); it != colors->end(); ++it) {
            Color c;
            if (!ReadColor(*it, c))
                return error = "colour " + it.key() + " must be [r, g, b, a] or \"#rrggbb\"",
                       nullptr;
            m->SetColor(it.key(), c);
        }
    }
    if (const auto* vectors = section("vectors")) {
        for (auto it = vectors->begin(); it != vectors->end(); ++it) {
            Vector4 v;
            if (!ReadVector(*it, v))
                return error = "vector " + it.key() + " must be 2 to 4 numbers", nullptr;
            m->SetVector(it.key(), v);
        }
    }
    if (const auto* textures = section("textures")) {
        for (auto it = textures->begin(); it != textures->end(); ++it) {
            // An explicit null is a deliberate empty slot, so it gets no warning.
            if (it->is_null()) {
                m->SetTexture(it.key(), nullptr);
                continue;
            }
            std::string why;
            auto asset = source.ResolveReference(*it, why);
            // The cast gives null both when nothing was resolved and when the asset is of another
            // kind; an empty reason is reported as the second case.
            auto texture = std::dynamic_pointer_cast<Texture>(asset);
            if (!texture)
                Log::Warning("Material " + m->Name() + ": texture " + it.key() + " " +
                             (why.empty() ? "is not a texture" : why));
            // Set even when null, so a missing texture does not stop the rest of the material from
            // loading.
            m->SetTexture(it.key(), texture);
        }
    }
    // Catches a section of the wrong type, which was skipped above with only its message stored.
    if (!error.empty()) return nullptr;
    return m;
}

}  // namespace corvanta::platform::engine
