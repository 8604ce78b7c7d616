/*
 * Renders small scenes into textures and checks draw order, culling, camera settings and
 * coordinate conversions. A shared fixture builds one orthographic camera, and its helpers create
 * sprites and meshes that register themselves as scene roots. A test adds objects, renders through
 * the fixture, then reads back the draw order, single pixels or a stored golden picture. Expected
 * colours and positions follow from the fixture's camera size, position and background, so
 * changing those shifts the numbers in several tests.
 */
#include <gtest/gtest.h>

#include "Golden.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/Renderer.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "support/EngineFixture.h"

using namespace corvanta::platform::engine;
using corvanta::test::MatchesGolden;

namespace {

// Paints a one-texel border around a plain centre. Point filtering keeps the two colours from
// mixing, so a pixel read inside the border has exactly the colour c.
std::shared_ptr<Texture2D> Solid(int n, Color32 c, Color32 border) {
    auto t = std::make_shared<Texture2D>(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            t->SetPixel32(x, y, (x == 0 || y == 0 || x == n - 1 || y == n - 1) ? border : c);
    t->SetFilterMode(FilterMode::Point);
    return t;
}

class RendererTest : public corvanta::test::EngineTest {
  protected:
    RendererTest() {
        // The list runs from first drawn to last drawn. It has to be set before AddSprite assigns
        // layers by name.
        SortingLayers::Set({"Back", "Default", "Front"});
        target = RenderTexture::Create(64, 64, 24);
        cameraObject = SceneObject::Create("camera");
        // The camera looks along +z from z = -10, so an object at z = 3 is 13 units away and a
        // smaller z means nearer.
        cameraObject->GetTransform()->SetPosition({0, 0, -10});
        camera = cameraObject->AddComponent<Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(2);  // 16 pixels per unit on a 64-pixel target
        camera->SetBackgroundColor(Color(0.1f, 0.1f, 0.1f, 1));
        camera->SetTargetTexture(target);
    }
    // The screen is global to Graphics, so it is cleared here. Otherwise a screen set by one test
    // would still be there for ScreenTargetAndMissingTarget, which expects to start without one.
    ~RendererTest() override { Graphics::SetScreen(nullptr); }

    // Adds a sprite of 16 texels at 16 texels per unit, so it is one unit wide and covers 16
    // pixels on the fixture's target, one texel per pixel. The 0.75 alpha makes overlapping
    // sprites blend, which lets the picture show their order. Tests that compare exact sprite
    // colours set the colour back to opaque white.
    SpriteRenderer* AddSprite(const char* name, Vector3 at, Color32 c,
                              const char* layer = "Default", int order = 0) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform()->SetPosition(at);
        auto* s = o->AddComponent<SpriteRenderer>();
        auto tex = Solid(16, c, Color32(255, 255, 255, 255));
        s->SetSprite(Sprite::Create(tex, Rect(0, 0, 16, 16), {0.5f, 0.5f}, 16));
        s->SetColor(Color(1, 1, 1, 0.75f));
        s->SetSortingLayerName(layer);
        s->SetSortingOrder(order);
        roots.push_back(o);
        return s;
    }
    // Gives each mesh its own material, so the colour set here does not reach other meshes that
    // use the same shader.
    MeshRenderer* AddMesh(const char* name, std::shared_ptr<Mesh> mesh, Vector3 at, Color colour,
                          const char* shader = "Unlit/Texture") {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform()->SetPosition(at);
        o->AddComponent<MeshFilter>()->SetMesh(std::move(mesh));
        auto* r = o->AddComponent<MeshRenderer>();
        auto m = std::make_shared<Material>(Shader::Find(shader));
        m->SetMainColor(colour);
        r->SetMaterial(m);
        roots.push_back(o);
        return r;
    }
    std::vector<const RenderComponent*> Order() { return renderer.LastDrawOrder(); }
    // Collects afresh from roots on each call, so objects or layers changed between two renders
    // are picked up. The camera is passed directly and is not among the roots.
    bool Render() {
        auto list = Renderer::Collect(roots);
        return renderer.RenderCamera(*camera, list);
    }

    std::shared_ptr<RenderTexture> target;
    SceneObject* cameraObject;
    Camera* camera;
    Renderer renderer{2};
    std::vector<SceneObject*> roots;
};

}  // namespace

TEST_F(RendererTest, DrawsOpaqueFrontToBackThenSpritesByLayerOrderAndDistance) {
    auto* back = AddMesh("far wall", Mesh::Quad(), {0.5f, 0.5f, 3}, Color(0.2f, 0.4f, 0.9f));
    back->GetTransform()->SetLocalScale({3, 3, 1});
    auto* cube = AddMesh("cube", Mesh::Cube(), {-1, -1, 0}, Color(0.9f, 0.5f, 0.1f));
    // The rotation turns three of the cube's six faces towards the camera and three away. At two
    // triangles a face, that makes the six culled triangles counted below.
    cube->GetTransform()->SetRotation(Quaternion::Euler(30, 40, 0));
    // Sprites: the front layer wins over a nearer sprite, a higher order over a lower one, and
    // within one order the farther sprite is drawn first.
    auto* front = AddSprite("front", {1, -1, 5}, Color32(255, 0, 0, 255), "Front");
    auto* low = AddSprite("low", {0.5f, -0.5f, -5}, Color32(0, 255, 0, 255), "Default", 0);
    auto* high = AddSprite("high", {0, 0, 1}, Color32(0, 0, 255, 255), "Default", 3);
    auto* farSprite = AddSprite("far", {-0.5f, 0.5f, 2}, Color32(255, 255, 0, 255), "Default", 0);
    auto* backLayer = AddSprite("back layer", {-1, 1, -8}, Color32(0, 255, 255, 255), "Back", 9);
    farSprite->SetFlipX(true);
    ASSERT_TRUE(Render());
    // The cube at distance 10 comes before the wall at 13. The back layer sprite then leads
    // despite being nearest and having order 9, because the layer is compared first. Within
    // Default, order 0 gives z = 2 before z = -5, and order 3 follows them.
    const std::vector<const RenderComponent*> expected = {cube, back, backLayer, farSprite,
                                                          low,  high, front};
    EXPECT_EQ(Order(), expected);
    // The cube's faces wind outward: the three facing away are culled, the wall faces us.
    EXPECT_EQ(renderer.Stats().culled, 6u);
    EXPECT_TRUE(MatchesGolden(*target, "camera"));
}

TEST_F(RendererTest, CullingMaskViewportAndClearFlags) {
    auto* hidden = AddSprite("hidden", {0, 0, 0}, Color32(255, 0, 0, 255));
    hidden->Owner()->SetLayer(8);
    auto* shown = AddSprite("shown", {0, 0, 1}, Color32(0, 255, 0, 255));
    shown->SetColor(Color::White());
    // Clears bit 8 only, so the sprite moved to layer 8 is skipped although it is nearer than the
    // other one.
    camera->SetCullingMask(~(1 << 8));
    ASSERT_TRUE(Render());
    EXPECT_EQ(Order(), std::vector<const RenderComponent*>{shown});
    EXPECT_EQ(target->GetPixel32(32, 32), Color32(0, 255, 0, 255));

    // Depth only keeps the colour; the right half of the viewport is all that is touched.
    camera->SetClearFlags(CameraClearFlags::Depth);
    camera->SetViewportRect(Rect(0.5f, 0, 0.5f, 1));
    // Now only layer 8 is drawn, the reverse of the first render. Green pixels still found on the
    // left must therefore come from that first render.
    camera->SetCullingMask(1 << 8);
    ASSERT_TRUE(Render());
    EXPECT_EQ(target->GetPixel32(30, 32), Color32(0, 255, 0, 255));  // left: as before
    EXPECT_EQ(camera->PixelWidth(), 32);
    // The sprite is now centred in the right half and scaled to its aspect.
    const Vector3 centre = camera->WorldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(centre.x, 48, 1e-3);
    EXPECT_NEAR(centre.y, 32, 1e-3);
    // The pixel lay outside the first sprite, which covered about 24 to 40, so it still held 26.
    // Blending gives 0.75 * 255 + 0.25 * 26 = 197.75, rounded to 198.
    const Color32 c = target->GetPixel32(48, 32);
    EXPECT_EQ(c.r, 198);  // red at 0.75 over the old 0.1 background
    // Colour clear paints the background, in the viewport only.
    camera->SetClearFlags(CameraClearFlags::Color);
    // An empty mask draws nothing, so what changes in the target comes from the clear alone. The
    // background 0.1 * 255 = 25.5 is stored as 26.
    camera->SetCullingMask(0);
    ASSERT_TRUE(Render());
    EXPECT_EQ(target->GetPixel32(48, 32), Color32(26, 26, 26, 255));
    EXPECT_EQ(target->GetPixel32(30, 32), Color32(0, 255, 0, 255));
}

TEST_F(RendererTest, ScreenTargetAndMissingTarget) {
    camera->SetTargetTexture(nullptr);
    // With neither a camera target nor a screen, rendering reports failure. The second attempt
    // fails too but adds no second log line.
    EXPECT_FALSE(Render());
    EXPECT_FALSE(Render());
    EXPECT_EQ(log->Count(LogLevel::Error), 1u);
    auto screen = RenderTexture::Create(40, 20, 24);
    Graphics::SetScreen(screen);
    AddSprite("s", {0, 0, 0}, Color32(0, 0, 255, 255))->SetColor(Color::White());
    ASSERT_TRUE(Render());
    EXPECT_EQ(camera->PixelWidth(), 40);
    // The sprite is centred on pixel (20, 10) and spans x from 17.5 to 22.5, so pixel 25 below
    // shows the background.
    EXPECT_EQ(screen->GetPixel32(20, 10), Color32(0, 0, 255, 255));
    // Ortho size 2 on a 20-pixel height: 5 pixels per unit, so the 1-unit sprite is 5 wide.
    EXPECT_EQ(screen->GetPixel32(25, 10), Color32(26, 26, 26, 255));
}

namespace {

// Renders its camera at half size into a pooled texture and scales it up in the image hook.
class HalfResolution : public Behaviour {
    CORVANTA_COMPONENT(HalfResolution, Behaviour)
  public:
    std::vector<std::string> calls;
    std::shared_ptr<RenderTexture> small;
    void OnPreCull() override {
        calls.push_back("cull");
        auto* cam = Owner()->GetComponent<Camera>();
        // The sizes are read while the camera still points at the 64-pixel screen, giving 32 by
        // 32. The texture is taken once and kept for later frames, and the test hands it back to
        // the pool.
        if (!small)
            small = RenderTexture::GetTemporary(cam->PixelWidth() / 2, cam->PixelHeight() / 2, 24);
        cam->SetTargetTexture(small);
    }
    void OnPostRender() override {
        calls.push_back("post");
        // Puts the camera back on the screen before the image hook runs, so that hook gets the
        // small texture as source and the 64-pixel screen as destination.
        Owner()->GetComponent<Camera>()->SetTargetTexture(nullptr);
    }
    bool OnRenderImage(RenderTexture& source, RenderTexture& destination) override {
        calls.push_back("image " + std::to_string(source.Width()) + " -> " +
                        std::to_string(destination.Width()));
        return false;  // the renderer copies, scaling
    }
};

}  // namespace

TEST_F(RendererTest, CameraHooksRenderAtLowerResolution) {
    auto screen = RenderTexture::Create(64, 64, 24);
    Graphics::SetScreen(screen);
    camera->SetTargetTexture(nullptr);
    auto* hook = cameraObject->AddComponent<HalfResolution>();
    AddSprite("s", {0, 0, 0}, Color32(255, 0, 0, 255))->SetColor(Color::White());
    ASSERT_TRUE(Render());
    EXPECT_EQ(hook->calls, (std::vector<std::string>{"cull", "post", "image 32 -> 64"}));
    // At half size a unit is 8 pixels, so the sprite covers about 12 to 20 here and 24 to 40 once
    // scaled up. Pixel (4, 4) of the screen lies outside it.
    EXPECT_EQ(hook->small->GetPixel32(16, 16), Color32(255, 0, 0, 255));
    EXPECT_EQ(screen->GetPixel32(32, 32), Color32(255, 0, 0, 255));
    EXPECT_EQ(screen->GetPixel32(4, 4), Color32(26, 26, 26, 255));
    // Released last, because a released texture no longer holds the pixels checked above.
    RenderTexture::ReleaseTemporary(hook->small);
}

TEST_F(RendererTest, PerspectiveConversionsRoundTrip) {
    camera->SetOrthographic(false);
    camera->SetFieldOfView(60);
    cameraObject->GetTransform()->SetRotation(Quaternion::Euler(10, 20, 0));
    for (Vector3 p : {Vector3(0, 0, 0), Vector3(1, -2, 3), Vector3(-4, 1, 8)}) {
        // The z of the screen point carries the depth, which the way back needs to choose one
        // point along the ray.
        const Vector3 s = camera->WorldToScreenPoint(p);
        const Vector3 back = camera->ScreenToWorldPoint(s);
        EXPECT_NEAR((back - p).Magnitude(), 0, 1e-3) << p.x;
        const Ray ray = camera->ScreenPointToRay(s);
        // The ray only fixes a direction, so both sides are compared as unit vectors from the
        // ray's own origin.
        const Vector3 toP = (p - ray.origin).Normalized();
        EXPECT_NEAR((toP - ray.direction).Magnitude(), 0, 1e-3);
    }
    // The camera's own forward axis lands in the viewport centre.
    const Vector3 ahead =
        cameraObject->GetTransform()->Position() + cameraObject->GetTransform()->Forward() * 5.0f;
    const Vector3 v = camera->WorldToViewportPoint(ahead);
    EXPECT_NEAR(v.x, 0.5f, 1e-4);
    EXPECT_NEAR(v.y, 0.5f, 1e-4);
    // Viewport z is in world units along the camera's forward axis, here the 5 units stepped
    // ahead.
    EXPECT_NEAR(v.z, 5.0f, 1e-4);
}
