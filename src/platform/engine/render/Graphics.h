// Drawing outside cameras: full-screen passes (Blit) from a texture into a render texture or the
// screen through a material, and the screen buffer itself, which the frame presents and the
// snapshot and window paths read.
#pragma once

#include <memory>

#include "platform/engine/render/Rasterizer.h"
#include "platform/engine/render/RenderTexture.h"

namespace corvanta::platform::engine {

class Material;
class Texture;

class Graphics {
  public:
    // Draws `source` (bound to the material's "_MainTex") over the whole of `destination`
    // through `material` (a plain copy when null): every pass in order when `pass` is -1, else
    // that pass. A null destination is the screen. Source and destination may be the same
    // texture: the pass reads the picture as it was before the blit.
    static void Blit(const std::shared_ptr<Texture>& source, RenderTexture* destination,
                     Material* material = nullptr, int pass = -1);

    // The screen buffer (null until the frame sets one).
    static std::shared_ptr<RenderTexture> Screen();
    static void SetScreen(std::shared_ptr<RenderTexture> screen);

    // The target ReadPixels-style code reads from; null is the screen.
    static std::shared_ptr<RenderTexture> ActiveTarget();
    static void SetActiveTarget(std::shared_ptr<RenderTexture> target);

    // Workers used by blits and by renderers that ask for the shared count (default 1).
    static int Threads();
    static void SetThreads(int threads);
};

}  // namespace corvanta::platform::engine
