// The software drawer: rasterises vision shapes into a fog team's buffer of current values
// (every pixel keeps the clearest value any shape gave it, also under concurrent draws from
// worker threads), fades the displayed values toward them and fills or copies the buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "fog/FogOfWarShape.h"
#include "fog/FogOfWarTypes.h"
#include "platform/engine/math/Rect.h"

namespace corvanta::fog {

// Per-draw geometry of a shape on the map.
struct DrawInfo {
    eng::Vector2 fogCenterPos;
    Vector2i fogEyePos;
    eng::Vector2 fogForward;
    float forwardAngle = 0.0f;
    int xMin = 0, xMax = -1, yMin = 0, yMax = -1;  // inclusive; empty when xMax < xMin

    DrawInfo(const FogOfWarMap& map, const FogOfWarShape& shape);
};

class FogOfWarDrawer {
  public:
    virtual ~FogOfWarDrawer() = default;

    virtual void Initialise(const FogOfWarMap& map);
    virtual void OnInitialise() = 0;
    virtual void Clear(std::uint8_t value) = 0;
    virtual void Fade(std::span<const std::uint8_t> currentvalues,
                      std::span<std::uint8_t> totalvalues, float partialfogamount, int amount) = 0;
    virtual void GetValues(std::span<std::uint8_t> outvalues) const = 0;
    virtual void SetValues(std::span<const std::uint8_t> values) = 0;
    virtual void DrawCircle(const FogOfWarShapeCircle& shape) = 0;
    virtual void DrawBox(const FogOfWarShapeBox& shape) = 0;
    virtual void SetFog(const eng::Rect& rect, std::uint8_t value) = 0;

    // A circle goes to DrawCircle, a box to DrawBox; anything else is ignored. May run on
    // several worker threads at once (ismultithreaded), never together with the other calls.
    void Draw(const FogOfWarShape* shape, bool ismultithreaded);

    const FogOfWarMap& map() const { return _map; }

  protected:
    // The drawers do the work with the flag of their own call, so concurrent draws agree.
    virtual void DrawCircle(const FogOfWarShapeCircle& shape, bool multithreaded) = 0;
    virtual void DrawBox(const FogOfWarShapeBox& shape, bool multithreaded) = 0;

    FogOfWarMap _map;
    std::atomic<bool> _isMultithreaded{false};
};

class FogOfWarDrawerSoftware final : public FogOfWarDrawer {
  public:
    using FogOfWarDrawer::DrawBox;
    using FogOfWarDrawer::DrawCircle;

    void OnInitialise() override;
    void Clear(std::uint8_t value) override;
    void Fade(std::span<const std::uint8_t> currentvalues, std::span<std::uint8_t> totalvalues,
              float partialfogamount, int amount) override;
    void GetValues(std::span<std::uint8_t> outvalues) const override;
    void SetValues(std::span<const std::uint8_t> values) override;
    void DrawCircle(const FogOfWarShapeCircle& shape) override {
        DrawCircle(shape, _isMultithreaded.load());
    }
    void DrawBox(const FogOfWarShapeBox& shape) override {
        DrawBox(shape, _isMultithreaded.load());
    }
    void SetFog(const eng::Rect& rect, std::uint8_t value) override;

    const std::vector<std::uint8_t>& values() const { return _values; }

    // The fade alone, over any two arrays of the same length.
    static void FadeValues(std::span<const std::uint8_t> current, std::span<std::uint8_t> total,
                           float partialfogamount, int amount);

  protected:
    void DrawCircle(const FogOfWarShapeCircle& shape, bool multithreaded) override;
    void DrawBox(const FogOfWarShapeBox& shape, bool multithreaded) override;

  private:
    void Unfog(int x, int y, std::uint8_t v, bool multithreaded);
    std::uint8_t SampleTexture(const eng::Texture& texture, float u, float v, float brightness,
                               bool multithreaded) const;
    bool LineOfSightCanSee(const FogOfWarShape& shape, const eng::Vector2& offset,
                           float fogradius) const;

    std::vector<std::uint8_t> _values;
    eng::FilterMode _filterMode = eng::FilterMode::Bilinear;
};

// The cell test of a shape with a cell grid: offsets outside the grid pass.
bool LineOfSightCanSeeCell(const FogOfWarShape& shape, const Vector2i& offset);

}  // namespace corvanta::fog
