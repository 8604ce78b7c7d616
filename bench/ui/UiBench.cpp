// The UI toolkit against drawing the same shapes directly, in the same run: a 1280x720 screen of
// 500 widgets (200 images, 100 texts, and a virtual list of 200 items of which the visible ones
// exist) laid out once, then drawn every frame with the list scrolled by a few pixels. The
// baseline submits the same quads to the rasteriser and the same text lines to the glyph
// compositor from a flat list made once. "allocs_per_frame" counts heap allocations of a frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Rasterizer.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/Shader.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Screen.h"
#include "platform/engine/text/TextDraw.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiStage.h"
#include "platform/ui/UiWidgets.h"

namespace {
std::atomic<long> g_allocs{0};
}  // namespace

// A counting replacement of the global allocation functions (free matches malloc here).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    ++g_allocs;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace corvanta::platform;
using namespace corvanta::platform::ui;

constexpr int kWidth = 1280, kHeight = 720;

struct Screen {
    std::unique_ptr<engine::Engine> engine;
    std::shared_ptr<engine::RenderTexture> target;
    std::shared_ptr<UiList> list;
    UiTexturePtr texture;
};

UiTexturePtr Picture() {
    auto t = std::make_shared<engine::Texture2D>(16, 16, engine::Color(0.2f, 0.6f, 0.9f, 0.8f));
    t->SetFilterMode(engine::FilterMode::Point);
    return std::make_shared<UiTexture>(t);
}

Screen Build() {
    engine::Log::SetConsole(false);
    Screen s;
    s.engine = std::make_unique<engine::Engine>();
    engine::Screen::SetSize(kWidth, kHeight);
    auto& stage = UiStage::Instance();
    stage.SyncSize();
    s.target = engine::RenderTexture::Create(kWidth, kHeight, 0);
    s.texture = Picture();
    auto& layer = stage.Layer(0);
    for (int i = 0; i < 200; ++i) {
        auto img = std::make_shared<UiImage>();
        img->SetTexture(s.texture);
        img->SetSize(48, 48);
        img->SetPosition(static_cast<float>(300 + (i % 20) * 48),
                         static_cast<float>((i / 20) * 52));
        layer.AddChild(img);
    }
    for (int i = 0; i < 100; ++i) {
        auto t = std::make_shared<UiTextField>();
        t->style.fontSize = 14;
        t->SetText("Label " + std::to_string(i));
        t->SetPosition(static_cast<float>(300 + (i % 10) * 96),
                       static_cast<float>(540 + (i / 10) * 17));
        layer.AddChild(t);
    }
    // The list's items are made by code, not a package: an image and a text each.
    s.list = std::make_shared<UiList>();
    s.list->SetSize(260, 700);
    s.list->SetPosition(10, 10);
    s.list->SetVirtual();
    auto tex = s.texture;
    s.list->itemRenderer = [](int index, UiObject& item) { item.tag = index; };
    layer.AddChild(s.list);
    // Pool items by hand: a virtual list takes them from its pool by URL, so give it a maker.
    for (int i = 0; i < 24; ++i) {
        auto item = std::make_shared<UiComponent>();
        item->SetSize(260, 32);
        item->resourceURL = "bench://item";
        auto img = std::make_shared<UiImage>();
        img->SetTexture(tex);
        img->SetSize(32, 32);
        item->AddChild(img);
        auto text = std::make_shared<UiTextField>();
        text->SetText("Item");
        text->SetPosition(40, 6);
        item->AddChild(text);
        s.list->Pool().ReturnObject(item);
    }
    s.list->defaultItem = "bench://item";
    s.list->SetNumItems(200);
    return s;
}

void BM_UiScreenFrame(benchmark::State& state) {
    Screen s = Build();
    auto& stage = UiStage::Instance();
    float pos = 0;
    long allocs = 0, frames = 0;
    for (auto _ : state) {
        pos = pos > 5000 ? 0 : pos + 3;
        const long before = g_allocs;
        s.list->SetScrollPos(pos);
        stage.Render(*s.target);
        allocs += g_allocs - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / std::max(1L, frames);
    state.counters["shapes"] = static_cast<double>(stage.LastDrawCount());
}

// The same shapes from a flat list: quads in stage space and text lines with their pens.
struct Quad {
    UiMatrix m;
    UiRect rect;
    const UiTexture* texture;
};
struct Line {
    UiMatrix m;
    Vector2 pen;
    std::u32string text;
};

void Flatten(UiObject& o, const UiMatrix& m, std::vector<Quad>& quads, std::vector<Line>& lines) {
    if (!o.Visible()) return;
    if (auto* img = dynamic_cast<UiImage*>(&o))
        quads.push_back({m, {0, 0, o.Width(), o.Height()}, img->texture.get()});
    if (auto* t = dynamic_cast<UiTextField*>(&o)) {
        auto font = engine::Font::Default();
        lines.push_back({m,
                         {0, static_cast<float>(font->Metrics(t->style.fontSize).ascender)},
                         engine::DecodeUtf8(t->Text())});
    }
    if (auto* c = dynamic_cast<UiComponent*>(&o))
        for (auto& child : c->Children()) Flatten(*child, m * child->LocalMatrix(), quads, lines);
}

void BM_DirectFrame(benchmark::State& state) {
    Screen s = Build();
    std::vector<Quad> quads;
    std::vector<Line> lines;
    Flatten(UiStage::Instance(), UiMatrix{}, quads, lines);
    engine::Rasterizer raster(1);
    auto font = engine::Font::Default();
    long allocs = 0, frames = 0;
    for (auto _ : state) {
        const long before = g_allocs;
        {
            UiCanvas canvas(raster, *s.target, kWidth, kHeight);
            for (const auto& q : quads)
                canvas.DrawQuad(q.m, q.rect, q.texture, engine::Color::White());
            for (const auto& l : lines)
                canvas.DrawTextLine(l.m, l.pen, l.text, *font, 14, engine::Color::White());
        }
        allocs += g_allocs - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / std::max(1L, frames);
    state.counters["shapes"] = static_cast<double>(quads.size() + lines.size());
}

BENCHMARK(BM_UiScreenFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectFrame)->Unit(benchmark::kMillisecond);

}  // namespace
