// A material: a shader and the values it reads (floats, colours, vectors, textures by property
// name), the shader keywords switched on and a render queue. Materials are bundle assets
// (".mat.json") or built by code, often as a copy of a template material.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/assets/Asset.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Matrix4x4.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector4.h"
#include "platform/engine/render/Shader.h"
#include "platform/engine/render/Texture.h"

namespace corvanta::platform::engine {

class Material final : public Asset {
  public:
    static constexpr const char* kTypeName = "Material";
    const char* TypeName() const override { return kTypeName; }
    static constexpr const char* kMainTextureProperty = "_MainTex";
    static constexpr const char* kColorProperty = "_Color";

    // A material of the shader (the default shader when null); its colour starts white.
    explicit Material(std::shared_ptr<Shader> shader = nullptr);
    // A copy of `source`: shader, every property, keywords, render queue and name.
    Material(const Material& source);
    Material& operator=(const Material&) = delete;

    // The JSON of a ".mat.json" entry (docs/bundles.md); texture references are resolved
    // through `source`. Null and `error` when the description is malformed.
    static std::shared_ptr<Material> FromJson(std::string name, const nlohmann::json& description,
                                              AssetSource& source, std::string& error);

    const std::shared_ptr<Shader>& GetShader() const { return shader_; }
    // Null selects the default shader.
    void SetShader(std::shared_ptr<Shader> shader);

    // The queue set on the material, else the shader's.
    int RenderQueue() const;
    // -1 goes back to the shader's queue.
    void SetRenderQueue(int queue) { renderQueue_ = queue; }

    bool HasProperty(std::string_view name) const;
    // Absent properties answer 0, clear black, the zero vector and null.
    float GetFloat(std::string_view name) const;
    void SetFloat(const std::string& name, float value) { floats_[name] = value; }
    int GetInt(std::string_view name) const { return static_cast<int>(GetFloat(name)); }
    void SetInt(const std::string& name, int value) { SetFloat(name, static_cast<float>(value)); }
    Color GetColor(std::string_view name) const;
    void SetColor(const std::string& name, const Color& value) { colors_[name] = value; }
    Vector4 GetVector(std::string_view name) const;
    void SetVector(const std::string& name, const Vector4& value) { vectors_[name] = value; }
    std::shared_ptr<Texture> GetTexture(std::string_view name) const;
    void SetTexture(const std::string& name, std::shared_ptr<Texture> texture) {
        textures_[name] = std::move(texture);
    }

    // Texture coordinates are scaled, then offset, before a texture property is sampled.
    Vector2 GetTextureScale(std::string_view name) const;
    Vector2 GetTextureOffset(std::string_view name) const;
    void SetTextureScale(const std::string& name, const Vector2& scale);
    void SetTextureOffset(const std::string& name, const Vector2& offset);
    // (scale x, scale y, offset x, offset y); (1, 1, 0, 0) unless set.
    Vector4 GetTextureScaleOffset(std::string_view name) const;
    // Absent matrices answer the identity.
    Matrix4x4 GetMatrix(std::string_view name) const;
    void SetMatrix(const std::string& name, const Matrix4x4& value) { matrices_[name] = value; }
    const std::map<std::string, std::shared_ptr<Texture>, std::less<>>& Textures() const {
        return textures_;
    }

    std::shared_ptr<Texture> MainTexture() const { return GetTexture(kMainTextureProperty); }
    void SetMainTexture(std::shared_ptr<Texture> texture) {
        SetTexture(kMainTextureProperty, std::move(texture));
    }
    Color GetMainColor() const { return GetColor(kColorProperty); }
    void SetMainColor(const Color& c) { SetColor(kColorProperty, c); }

    // Copies every property of `other` over this material's (shader and keywords stay).
    void CopyPropertiesFromMaterial(const Material& other);

    void EnableKeyword(const std::string& keyword) { keywords_.insert(keyword); }
    void DisableKeyword(const std::string& keyword) { keywords_.erase(keyword); }
    bool IsKeywordEnabled(std::string_view keyword) const;
    std::vector<std::string> ShaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }
    void SetShaderKeywords(const std::vector<std::string>& keywords) {
        keywords_ = {keywords.begin(), keywords.end()};
    }

    // Every property name of each kind, sorted.
    std::vector<std::string> FloatNames() const;
    std::vector<std::string> ColorNames() const;
    std::vector<std::string> VectorNames() const;
    std::vector<std::string> TextureNames() const;
    std::vector<std::string> MatrixNames() const;

  private:
    std::shared_ptr<Shader> shader_;
    int renderQueue_ = -1;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, Vector4, std::less<>> vectors_;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
    std::map<std::string, Vector4, std::less<>> scaleOffsets_;
    std::map<std::string, Matrix4x4, std::less<>> matrices_;
    std::set<std::string, std::less<>> keywords_;
};

}  // namespace corvanta::platform::engine
