/*
 * Turns widget state into child placement and canvas calls. Setters do the work ahead of drawing:
 * text fields break their string into lines or runs in Layout, loaders resolve a URL to a texture,
 * lists place and recycle children. The Draw methods read those results and multiply the inherited
 * alpha into copies of the colours. The flags laying_ and arranging_ stop text fields and lists
 * from re-entering their own layout. The loader factory, text hook and emoji source are
 * process-wide slots, to be set before the widgets that should use them.
 */
#include "platform/ui/UiWidgets.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/system/Log.h"
#include "platform/ui/TextFlags.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiPackage.h"
#include "platform/ui/UiStage.h"

namespace corvanta::platform::ui {

using engine::Log;

// --- image ---

void UiImage::SetTexture(UiTexturePtr t) {
    texture = std::move(t);
    if (texture && Width() == 0 && Height() == 0) SetSize(texture->Width(), texture->Height());
}

void UiImage::Draw(UiCanvas& canvas, const UiMatrix& m, float alpha) {
    if (!texture) return;
    Color c = color;
    c.a *= alpha;
    const float tw = texture->Width(), th = texture->Height();
    // A plain quad serves these cases: the grid code below maps picture axes straight to UV axes,
    // which fails for a turned region, and it divides by the picture's size.
    if (!scale9Grid || texture->Rotated() || tw <= 0 || th <= 0) {
        canvas.DrawQuad(m, {0, 0, Width(), Height()}, texture.get(), c, blendMode);
        return;
    }
    // Column and row edges in the picture and on the widget; borders that do not fit shrink
    // together.
    const UiRect& g = *scale9Grid;
    // Answers the four cut positions along one axis, first in the picture, then on the widget. A
    // picture of 30 with grid 10..20 shown at 100 gives 0, 10, 20, 30 and 0, 10, 90, 100. Shown at
    // 10, the borders halve to 5 each and the middle vanishes.
    auto edges = [](float size, float shown, float lo, float hi) {
        float first = lo, last = size - hi;
        if (first + last > shown && first + last > 0) {
            const float k = shown / (first + last);
            first *= k;
            last *= k;
        }
        return std::array<std::array<float, 4>, 2>{
            {{0, lo, hi, size}, {0, first, std::max(first, shown - last), shown}}};
    };
    const auto cols = edges(tw, Width(), g.x, g.x + g.width);
    const auto rows = edges(th, Height(), g.y, g.y + g.height);
    const UiRect& u = texture->UvRect();
    auto uvAt = [&](float px, float py) {
        // py counts from the picture's top but v from the bottom, hence 1 - py / th.
        return Vector2{u.x + px / tw * u.width, u.y + (1.0f - py / th) * u.height};
    };
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const float x0 = cols[0][i], x1 = cols[0][i + 1], y0 = rows[0][j], y1 = rows[0][j + 1];
            canvas.DrawQuad(
                m,
                {cols[1][i], rows[1][j], cols[1][i + 1] - cols[1][i], rows[1][j + 1] - rows[1][j]},
                texture.get(), {uvAt(x0, y0), uvAt(x1, y0), uvAt(x1, y1), uvAt(x0, y1)}, c,
                blendMode);
        }
}

// --- graph ---

void UiGraph::DrawRect(float w, float h, float line, Color lc, Color fill) {
    SetSize(w, h);
    shape = UiGraphShape::Rect;
    lineSize = line;
    lineColor = lc;
    fillColor = fill;
}

void UiGraph::DrawEllipse(float w, float h, Color fill) {
    SetSize(w, h);
    shape = UiGraphShape::Ellipse;
    fillColor = fill;
}

void UiGraph::DrawPolygon(std::vector<Vector2> pts, Color fill) {
    // The size stays as it was; a polygon is drawn and hit by its points, in local coordinates.
    shape = UiGraphShape::Polygon;
    points = std::move(pts);
    fillColor = fill;
}

void UiGraph::SetNativeObject(UiObjectPtr object) {
    if (native_) RemoveChild(native_.get());
    native_ = std::move(object);
    if (native_) AddChild(native_);
}

UiObject* UiGraph::HitTest(Vector2 local) {
    if (!Visible() || !Touchable()) return nullptr;
    if (UiObject* child = UiComponent::HitTest(local)) return child;
    if (shape == UiGraphShape::None) return nullptr;
    if (shape == UiGraphShape::Ellipse) {
        const float rx = Width() / 2, ry = Height() / 2;
        if (rx <= 0 || ry <= 0) return nullptr;
        // Scales the point to a unit circle. In a 100 x 50 ellipse, (90, 45) gives dx = dy = 0.8
        // and a sum of 1.28, a miss, though it lies inside the bounding box.
        const float dx = (local.x - rx) / rx, dy = (local.y - ry) / ry;
        return dx * dx + dy * dy <= 1 ? this : nullptr;
    }
    if (shape == UiGraphShape::Polygon) {
        bool in = false;
        // Even-odd test: a ray towards greater x flips `in` at each edge it crosses. j starts at
        // the last point to close the outline. The y test rules out horizontal edges, so b.y - a.y
        // is not zero in the division. Without points the loop does not run.
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Vector2 a = points[i], b = points[j];
            if ((a.y > local.y) != (b.y > local.y) &&
                local.x < (b.x - a.x) * (local.y - a.y) / (b.y - a.y) + a.x)
                in = !in;
        }
        return in ? this : nullptr;
    }
    return UiRect{0, 0, Width(), Height()}.Contains(local) ? this : nullptr;
}

void UiGraph::DrawSelf(UiCanvas& canvas, const UiMatrix& m, float alpha) {
    Color fill = fillColor, line = lineColor;
    fill.a *= alpha;
    line.a *= alpha;
    switch (shape) {
        case UiGraphShape::None:
            break;
        case UiGraphShape::Rect: {
            const float w = Width(), h = Height(), l = std::min(lineSize, std::min(w, h) / 2);
            if (l > 0) {
                canvas.DrawQuad(m, {0, 0, w, l}, nullptr, line);
                canvas.DrawQuad(m, {0, h - l, w, l}, nullptr, line);
                // The side bars stop short of the top and bottom ones; overlapping corners would
                // blend twice with a translucent line colour.
                canvas.DrawQuad(m, {0, l, l, h - 2 * l}, nullptr, line);
                canvas.DrawQuad(m, {w - l, l, l, h - 2 * l}, nullptr, line);
            }
            canvas.DrawQuad(m, {l, l, w - 2 * l, h - 2 * l}, nullptr, fill);
            break;
        }
        case UiGraphShape::Ellipse: {
            std::vector<Vector2> pts;
            const int n = 48;
            const float rx = Width() / 2, ry = Height() / 2;
            for (int i = 0; i < n; ++i) {
                const float t = 6.2831853f * i / n;
                pts.push_back({rx + rx * std::cos(t), ry + ry * std::sin(t)});
            }
            canvas.DrawPolygon(m, pts, fill);
            break;
        }
        case UiGraphShape::Polygon:
            canvas.DrawPolygon(m, points, fill);
            break;
    }
}

// --- loader ---

namespace {
UiLoaderFactory& LoaderFactorySlot() {
    static UiLoaderFactory f;
    return f;
}
}  // namespace

void SetLoaderFactory(UiLoaderFactory factory) {
    LoaderFactorySlot() = std::move(factory);
}

std::shared_ptr<UiLoader> CreateLoader() {
    if (auto& f = LoaderFactorySlot()) {
        // A factory may decline by answering null; the plain loader then serves.
        if (auto l = f()) return l;
    }
    return std::make_shared<UiLoader>();
}

void UiLoader::Clear() {
    // external_ is set by OnExternalLoadSuccess, so package textures are not released here. It is
    // reset after the call because FreeExternal works on the object it holds. url_ stays as it is.
    if (external_) FreeExternal(*external_);
    external_.reset();
    texture_.reset();
    failed_ = false;
}

void UiLoader::SetUrl(std::string url) {
    if (url == url_ && texture_) return;  // a failed load is tried again
    Clear();
    url_ = std::move(url);
    if (url_.empty()) return;
    if (UiPackage::IsPackageURL(url_)) {
        UiPackageItem* item = UiPackage::GetItemByURL(url_);
        if (item && item->owner) texture_ = item->owner->GetItemTexture(item->name);
        if (!texture_) {
            Log::Warning("UI loader: no picture at " + url_);
            failed_ = true;
        }
        return;
    }
    LoadExternal();
}

void UiLoader::LoadExternal() {
    // The base loader handles package pictures, so another URL fails at once here.
    OnExternalLoadFailed();
}

void UiLoader::FreeExternal(UiTexture& texture) {
    texture.Release();
}

void UiLoader::OnExternalLoadSuccess(UiTexturePtr texture) {
    if (!texture) return OnExternalLoadFailed();
    // Pairs with the Release in FreeExternal, which Clear calls through external_ when the URL
    // changes or the loader is disposed.
    texture->AddRef();
    external_ = texture;
    texture_ = std::move(texture);
    failed_ = false;
}

void UiLoader::OnExternalLoadFailed() {
    texture_.reset();
    failed_ = true;
}

void UiLoader::Dispose() {
    Clear();
    UiObject::Dispose();
}

void UiLoader::Draw(UiCanvas& canvas, const UiMatrix& m, float alpha) {
    if (!texture_ || texture_->Width() <= 0 || texture_->Height() <= 0) return;
    const float tw = texture_->Width(), th = texture_->Height();
    float w = tw, h = th;
    const float sx = Width() / tw, sy = Height() / th;
    // sx and sy are the factors that would fill the width and the height. A 200 x 100 picture in a
    // 100 x 100 loader has 0.5 and 1: Scale gives 100 x 50, placed at y = 25, while
    // ScaleMatchHeight gives 200 x 100, placed at x = -50 and overhanging both sides.
    switch (fill) {
        case UiFillType::None:
            break;
        case UiFillType::Scale:
            w = tw * std::min(sx, sy), h = th * std::min(sx, sy);
            break;
        case UiFillType::ScaleFree:
            w = Width(), h = Height();
            break;
        case UiFillType::ScaleMatchHeight:
            w = tw * sy, h = Height();
            break;
        case UiFillType::ScaleMatchWidth:
            w = Width(), h = th * sx;
            break;
    }
    // Centred in the loader.
    Color c = color;
    c.a *= alpha;
    canvas.DrawQuad(m, {(Width() - w) / 2, (Height() - h) / 2, w, h}, texture_.get(), c);
}

// --- text field ---

std::string UiTextField::ApplyTemplate(std::string_view text,
                                       const std::map<std::string, std::string>& vars) {
    // Replaces {key} and {key=default} in one pass. With no variable set, "Hi {name=you}" gives
    // "Hi you", and "{name}" stays as written. Inserted values are not scanned again, so braces in
    // them are plain text.
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('{', i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        const std::size_t close = text.find('}', open + 1);
        const std::size_t nextOpen = text.find('{', open + 1);
        // A brace with no partner, or with another opening before its close, is literal: in
        // "{a{b}" the first brace and the a are copied and {b} is looked up.
        if (close == std::string_view::npos ||
            (nextOpen != std::string_view::npos && nextOpen < close)) {
            out.push_back('{');
            i = open + 1;
            continue;
        }
        std::string_view body = text.substr(open + 1, close - open - 1);
        const auto eq = body.find('=');
        const std::string key(body.substr(0, eq));
        auto it = vars.find(key);
        if (it != vars.end())
            out += it->second;
        else if (eq != std::string_view::npos)
            out.append(body.substr(eq + 1));
        else
            out.append(text.substr(open, close - open + 1));
        i = close + 1;
    }
    return out;
}

std::u32string UiTextField::ToUpper(std::u32string_view text) {
    std::u32string out(text);
    const bool turkish = TextFlags::Turkish();
    for (auto& c : out) {
        // Must come before the a..z range, which would turn i into the dotless I.
        if (c == U'i' && turkish) {
            c = 0x0130;  // dotted capital I
        } else if (c == 0x0131) {
            c = U'I';  // dotless small i
        } else if (c >= U'a' && c <= U'z') {
            c -= 32;
        } else if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            // These Latin-1 letters sit 32 above their capitals; 0xF7 is the division sign, and
            // 0xFF is left out as its capital lies elsewhere.
            c -= 32;
        } else if (c >= 0x0430 && c <= 0x044F) {
            c -= 32;  // Cyrillic а..я
        } else if (c >= 0x0450 && c <= 0x045F) {
            // For example, 0x0451 - 80 = 0x0401.
            c -= 80;  // ѐ..џ, ё among them
        }
    }
    return out;
}

void UiTextField::SetText(std::string text) {
    text_ = std::move(text);
    shown_ = templateVars ? ApplyTemplate(text_, vars_) : text_;
    Layout();
}

void UiTextField::SetVar(const std::string& name, std::string value) {
    // Stores the value and no more: the visible text changes when the template is next applied, as
    // SetText does.
    vars_[name] = std::move(value);
}

void UiTextField::OnSizeChanged() {
    // Layout sets the size itself when autosizing; without the flag that would start Layout again.
    if (!laying_) Layout();
}

void UiTextField::Layout() {
    auto font = style.font ? style.font : engine::Font::Default();
    lines_.clear();
    if (!font) return;
    std::u32string text = engine::DecodeUtf8(shown_);
    if (upperCase) text = ToUpper(text);
    if (singleLine) std::replace(text.begin(), text.end(), U'\n', U' ');
    // With Both the width follows the text, so there is no fixed width to wrap at.
    const bool wrap = autoSize != UiAutoSize::Both && !singleLine;
    lines_ = engine::LayoutText(text, *font, style.fontSize, static_cast<int>(Width()), wrap);
    const auto m = font->Metrics(style.fontSize);
    float w = 0;
    for (const auto& l : lines_) w = std::max(w, static_cast<float>(l.width));
    textWidth_ = w;
    // Spacing lies between lines, so one is taken off: three lines of 20 with spacing 4 give 3 *
    // 24 - 4 = 68.
    textHeight_ =
        static_cast<float>(lines_.size() * (m.lineHeight + style.lineSpacing) - style.lineSpacing);
    laying_ = true;
    if (autoSize == UiAutoSize::Both) SetSize(std::ceil(textWidth_), std::ceil(textHeight_));
    if (autoSize == UiAutoSize::Height) SetSize(Width(), std::ceil(textHeight_));
    laying_ = false;
}

void UiTextField::Draw(UiCanvas& canvas, const UiMatrix& m, float alpha) {
    auto font = style.font ? style.font : engine::Font::Default();
    if (!font || lines_.empty()) return;
    const auto metrics = font->Metrics(style.fontSize);
    const float step = static_cast<float>(metrics.lineHeight + style.lineSpacing);
    float y = 0;
    if (style.verticalAlign == engine::VerticalAlign::Middle) y = (Height() - textHeight_) / 2;
    if (style.verticalAlign == engine::VerticalAlign::Bottom) y = Height() - textHeight_;
    const bool rtl = OnStage() && Stage()->rightToLeft;
    Color c = style.color;
    c.a *= alpha;
    for (const auto& line : lines_) {
        float x = 0;
        auto align = style.align;
        // Right-to-left stages flip Left to Right; an explicit Right stays where it is.
        if (rtl && align == engine::TextAlign::Left) align = engine::TextAlign::Right;
        if (align == engine::TextAlign::Center) x = (Width() - line.width) / 2;
        if (align == engine::TextAlign::Right) x = Width() - line.width;
        // The point passed is on the baseline: the line's top plus the font's ascender.
        canvas.DrawTextLine(m, {x, y + metrics.ascender}, line.text, *font, style.fontSize, c);
        y += step;
    }
}

// --- rich text ---

namespace {
UiRichTextField::TextHook& HookSlot() {
    static UiRichTextField::TextHook hook;
    return hook;
}
UiRichTextField::EmojiTableSource& EmojiSourceSlot() {
    static UiRichTextField::EmojiTableSource source;
    return source;
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            static const std::pair<const char*, char> kEnt[] = {
                {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
            bool done = false;
            for (auto& [e, ch] : kEnt) {
                // The output is not scanned again, so an escaped ampersand followed by "lt;" stays
                // text and does not become a bracket. The index moves to the entity's last
                // character, as the loop adds one more. Unknown entities are copied unchanged.
                if (s.substr(i).starts_with(e)) {
                    out += ch;
                    i += std::string_view(e).size() - 1;
                    done = true;
                    break;
                }
            }
            if (done) continue;
        }
        out += s[i];
    }
    return out;
}

// Attribute of a markup tag body: name='v' or name="v" or name=v.
std::string Attr(std::string_view body, std::string_view name) {
    std::size_t p = 0;
    while ((p = body.find(name, p)) != std::string_view::npos) {
        // The name must start the body or follow a space, so that looking for src does not match
        // the end of a longer name.
        const bool startOk = p == 0 || body[p - 1] == ' ';
        std::size_t q = p + name.size();
        while (q < body.size() && body[q] == ' ') ++q;
        if (!startOk || q >= body.size() || body[q] != '=') {
            p += name.size();
            continue;
        }
        ++q;
        while (q < body.size() && body[q] == ' ') ++q;
        if (q >= body.size()) return "";
        if (body[q] == '\'' || body[q] == '"') {
            const char quote = body[q];
            const auto end = body.find(quote, q + 1);
            return Unescape(body.substr(
                q + 1, end == std::string_view::npos ? std::string_view::npos : end - q - 1));
        }
        // An unquoted value ends at a space or slash, so one that contains either must be quoted.
        auto end = body.find_first_of(" /", q);
        return Unescape(
            body.substr(q, end == std::string_view::npos ? std::string_view::npos : end - q));
    }
    return "";
}

}  // namespace

void UiRichTextField::SetTextHook(TextHook hook) {
    HookSlot() = std::move(hook);
}
void UiRichTextField::SetEmojiTableSource(EmojiTableSource s) {
    EmojiSourceSlot() = std::move(s);
}

UiRichTextField::UiRichTextField() {
    autoSize = UiAutoSize::Height;
    if (auto& src = EmojiSourceSlot()) emojies = src();
}

void UiRichTextField::SetText(std::string text) {
    if (text.size() > kMaxTextBytes) {
        Log::Warning("UI rich text: text of " + std::to_string(text.size()) + " bytes cut to " +
                     std::to_string(kMaxTextBytes));
        text.resize(kMaxTextBytes);
    }
    // text_ keeps the text as passed, apart from the cut. The order matters: the hook sees the raw
    // template, and variables are filled in before the UBB parser runs, so tags inside their
    // values take effect.
    text_ = std::move(text);
    std::string t = text_;
    if (auto& hook = HookSlot()) t = hook(t);
    if (templateVars) t = ApplyTemplate(t, vars_);
    markup_ = ubbEnabled ? ubb_.Parse(t) : t;
    Layout();
}

// Reads markup_ once from left to right and fills runs_ with positioned text and pictures. Opening
// tags push a style on the stack, closing tags pop one, and the text between is buffered until a
// known tag ends it. place puts runs on the current line; finishLine closes it once its height is
// known.
void UiRichTextField::Layout() {
    runs_.clear();
    auto font = style.font ? style.font : engine::Font::Default();
    if (!font) return;
    struct State {
        Color color;
        int size;
        std::string href;
        bool underline;
    };
    // The bottom entry is the field's own style and is not popped, so stack.back() stays valid.
    std::vector<State> stack{{style.color, style.fontSize, "", false}};
    const float maxW = autoSize == UiAutoSize::Both || singleLine ? 1e9f : Width();
    float penX = 0, lineTop = 0, lineH = 0, contentW = 0;
    std::size_t lineStart = 0;  // first run of the current line
    auto finishLine = [&] {
        // A line without runs, as between two br tags, gets the height of the current font size.
        // With a text of height 20 beside a picture of height 40, h is 40 and the text moves down
        // by 20.
        const float h = lineH > 0 ? lineH : font->Metrics(stack.back().size).lineHeight;
        // Bottom-align the runs of the line on a common baseline.
        for (std::size_t i = lineStart; i < runs_.size(); ++i)
            runs_[i].y = lineTop + h - runs_[i].height;
        contentW = std::max(contentW, penX);
        lineTop += h + style.lineSpacing;
        penX = 0;
        lineH = 0;
        lineStart = runs_.size();
    };
    auto place = [&](Run r) {
        // A run at the start of a line stays there even if too wide, since a new line would give
        // it no more room.
        if (penX > 0 && penX + r.width > maxW) finishLine();
        r.x = penX;
        penX += r.width;
        lineH = std::max(lineH, r.height);
        runs_.push_back(std::move(r));
    };
    auto addText = [&](std::u32string_view text) {
        const State& s = stack.back();
        const auto m = font->Metrics(s.size);
        // Words (with their trailing spaces) are the units that wrap; a word wider than the
        // line is cut between characters.
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == U'\n') {
                finishLine();
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < text.size() && text[j] != U' ' && text[j] != U'\n') ++j;
            while (j < text.size() && text[j] == U' ') ++j;
            std::u32string word(text.substr(i, j - i));
            Run r;
            r.color = s.color;
            r.fontSize = s.size;
            r.href = s.href;
            r.underline = s.underline;
            r.height = static_cast<float>(m.lineHeight);
            int w = font->MeasureWidth(word, s.size);
            if (w > maxW && maxW > 0) {
                // Cut the word into pieces that fit.
                std::u32string piece;
                int pw = 0;
                // The first piece fills what is left of the current line. With maxW 100, penX 70
                // and characters 20 wide, one character goes on this line and up to five on each
                // following one. A piece holds at least one character, so the loop moves on even
                // if a glyph is wider than the line.
                for (char32_t c : word) {
                    const int cw = font->GetGlyph(c, s.size).advance;
                    if (!piece.empty() && pw + cw > maxW - penX) {
                        Run pr = r;
                        pr.text = piece;
                        pr.width = static_cast<float>(pw);
                        place(pr);
                        finishLine();
                        piece.clear();
                        pw = 0;
                    }
                    piece.push_back(c);
                    pw += cw;
                }
                // The remainder is placed like a normal word, so the text after it can continue on
                // the same line.
                word = piece;
                w = pw;
            }
            r.text = std::move(word);
            r.width = static_cast<float>(w);
            place(std::move(r));
            i = j;
        }
    };
    const std::string_view mk = markup_;
    std::size_t i = 0;
    std::string textBuf;
    auto flushText = [&] {
        if (textBuf.empty()) return;
        // Entities are decoded after the tags have been found, so an escaped bracket is shown and
        // does not open a tag. UTF-8 is decoded from the buffered text because markup_ is walked
        // byte by byte.
        addText(engine::DecodeUtf8(Unescape(textBuf)));
        textBuf.clear();
    };
    while (i < mk.size()) {
        const char ch = mk[i];
        if (ch != '<') {
            textBuf += ch;
            ++i;
            continue;
        }
        const auto close = mk.find('>', i + 1);
        if (close == std::string_view::npos) {
            textBuf.append(mk.substr(i));
            break;
        }
        std::string_view body = mk.substr(i + 1, close - i - 1);
        const bool end = !body.empty() && body[0] == '/';
        if (end) body.remove_prefix(1);
        const auto nameEnd = body.find_first_of(" /");
        std::string tag(body.substr(0, nameEnd));
        for (auto& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        static const char* kKnown[] = {"b", "i", "u", "font", "a", "img", "br"};
        if (std::find_if(std::begin(kKnown), std::end(kKnown),
                         [&](const char* k) { return tag == k; }) == std::end(kKnown)) {
            textBuf.append(mk.substr(i, close - i + 1));  // not markup: shown as written
            i = close + 1;
            continue;
        }
        // Text before the tag must be placed with the style in force before it.
        flushText();
        i = close + 1;
        if (tag == "br") {
            finishLine();
        } else if (tag == "img") {
            Run r;
            r.imageUrl = Attr(body, "src");
            // If no picture is found, the run is still placed and keeps its space on the line;
            // Draw skips it, as it has neither picture nor text.
            if (UiPackageItem* item = UiPackage::GetItemByURL(r.imageUrl); item && item->owner)
                r.image = item->owner->GetItemTexture(item->name);
            const float lh = static_cast<float>(font->Metrics(stack.back().size).lineHeight);
            const std::string w = Attr(body, "width"), h = Attr(body, "height");
            // Width and height are settled separately: the attribute first, then the picture, then
            // the current line height.
            r.width = !w.empty() ? std::strtof(w.c_str(), nullptr)
                      : r.image  ? r.image->Width()
                                 : lh;
            r.height = !h.empty() ? std::strtof(h.c_str(), nullptr)
                       : r.image  ? r.image->Height()
                                  : lh;
            r.href = stack.back().href;
            place(std::move(r));
        } else if (end) {
            // Names are not matched: a closing tag ends the innermost open style. A stray one at
            // the bottom is ignored, which keeps the base style.
            if (stack.size() > 1) stack.pop_back();
        } else {
            State s = stack.back();
            // b and i change no style here, yet push an entry like the others, so that their
            // closing tags do not pop an outer one.
            if (tag == "font") {
                const std::string color = Attr(body, "color");
                const std::string size = Attr(body, "size");
                Color parsed;
                if (!color.empty() && Color::TryParseHtmlString(color, parsed)) s.color = parsed;
                // Text that is no number reads as 0 and becomes 1; 1000 becomes 256.
                if (!size.empty()) s.size = std::clamp(std::atoi(size.c_str()), 1, 256);
            } else if (tag == "a") {
                s.href = Attr(body, "href");
                s.underline = true;
            } else if (tag == "u") {
                s.underline = true;
            }
            // Self-closing tags other than img and br change nothing.
            if (body.empty() || body.back() != '/') stack.push_back(std::move(s));
        }
    }
    flushText();
    // Closes the last line. After text with a trailing br this adds an empty line's height, while
    // an empty text adds no line.
    if (!runs_.empty() || penX > 0) finishLine();
    textWidth_ = contentW;
    textHeight_ = std::max(0.0f, lineTop - style.lineSpacing);
    laying_ = true;
    if (autoSize == UiAutoSize::Both) SetSize(std::ceil(textWidth_), std::ceil(textHeight_));
    if (autoSize == UiAutoSize::Height) SetSize(Width(), std::ceil(textHeight_));
    laying_ = false;
}

std::string UiRichTextField::LinkAt(Vector2 p) const {
    // p is in the field's coordinates. A link that wraps is several runs, so the space beside its
    // pieces does not count as a hit.
    for (const auto& r : runs_)
        if (!r.href.empty() && UiRect{r.x, r.y, r.width, r.height}.Contains(p)) return r.href;
    return "";
}

void UiRichTextField::Draw(UiCanvas& canvas, const UiMatrix& m, float alpha) {
    auto font = style.font ? style.font : engine::Font::Default();
    if (!font) return;
    for (const auto& r : runs_) {
        if (r.image) {
            // Pictures take the alpha but not the text colour.
            canvas.DrawQuad(m, {r.x, r.y, r.width, r.height}, r.image.get(), Color(1, 1, 1, alpha));
            continue;
        }
        if (r.text.empty()) continue;
        Color c = r.color;
        c.a *= alpha;
        const auto metrics = font->Metrics(r.fontSize);
        canvas.DrawTextLine(m, {r.x, r.y + metrics.ascender}, r.text, *font, r.fontSize, c);
        if (r.underline)
            canvas.DrawQuad(m, {r.x, r.y + metrics.ascender + 1, r.width, 1}, nullptr, c);
    }
}

// --- pool ---

UiObjectPtr UiObjectPool::GetObject(const std::string& url) {
    auto it = pool_.find(url);
    if (it != pool_.end() && !it->second.empty()) {
        UiObjectPtr o = std::move(it->second.back());
        it->second.pop_back();
        // Visibility is the one thing reset here: a reused object may still show what it did when
        // it was returned, so the caller must fill it again.
        o->SetVisible(true);
        return o;
    }
    UiObjectPtr o = UiPackage::CreateObjectFromURL(url);
    if (o) o->SetVisible(true);
    return o;
}

void UiObjectPool::ReturnObject(UiObjectPtr o) {
    if (!o || o->Disposed()) return;
    o->RemoveFromParent();
    // Objects are filed under their own resourceURL, and GetObject finds them by that same string;
    // without one they could not be found again, so they are disposed.
    if (o->resourceURL.empty()) {
        o->Dispose();
        return;
    }
    pool_[o->resourceURL].push_back(std::move(o));
}

void UiObjectPool::Clear() {
    // Moved out first, so an object returned while the others are being disposed goes into the
    // emptied map and not into the one being walked.
    auto all = std::move(pool_);
    pool_.clear();
    for (auto& [url, list] : all)
        for (auto& o : list) o->Dispose();
}

std::size_t UiObjectPool::Count() const {
    std::size_t n = 0;
    for (const auto& [url, list] : pool_) n += list.size();
    return n;
}

std::size_t UiObjectPool::Count(const std::string& url) const {
    auto it = pool_.find(url);
    return it == pool_.end() ? 0 : it->second.size();
}

// --- list ---

UiList::UiList() {
    clipChildren = true;
}

UiObject* UiList::AddItemFromPool(const std::string& url) {
    UiObjectPtr o = GetFromPool(url.empty() ? defaultItem : url);
    return o ? AddChild(std::move(o)) : nullptr;
}

UiObjectPtr UiList::GetFromPool(const std::string& url) {
    return pool_.GetObject(url.empty() ? defaultItem : url);
}

void UiList::ReturnToPool(UiObjectPtr obj) {
    pool_.ReturnObject(std::move(obj));
}

void UiList::RemoveChildToPoolAt(int index) {
    if (UiObjectPtr o = RemoveChildAt(index)) pool_.ReturnObject(std::move(o));
}

void UiList::RemoveChildToPool(UiObject* child) {
    if (UiObjectPtr o = RemoveChild(child)) pool_.ReturnObject(std::move(o));
}

void UiList::RemoveChildrenToPool(int beginIndex, int endIndex) {
    if (endIndex < 0 || endIndex >= NumChildren()) endIndex = NumChildren() - 1;
    // Children after a removed one move down, so the same index is removed as many times as the
    // range is long. An empty list gets endIndex -1 and the loop does not run.
    for (int i = beginIndex; i <= endIndex; ++i) RemoveChildToPoolAt(beginIndex);
}

void UiList::SetVirtual() {
    if (virtual_) return;
    virtual_ = true;
    // Items added so far go to the pool; SetNumItems then fills the view.
    RemoveChildrenToPool();
}

Vector2 UiList::ItemSize() const {
    // The first child's size is taken for the others, so virtual lists and ContentSize count on
    // equal items. The fixed size serves until there is a child.
    if (NumChildren() > 0) return {GetChildAt(0)->Width(), GetChildAt(0)->Height()};
    return {100, 30};
}

void UiList::SetNumItems(int n) {
    n = std::max(0, n);
    if (virtual_) {
        numItems_ = n;
        // Clamps the old offset, which may lie beyond the end when the list has shrunk.
        SetScrollPos(scroll_);
        RefreshVirtual();
        return;
    }
    while (NumChildren() > n) RemoveChildToPoolAt(NumChildren() - 1);
    // Stops when no item can be created, which would otherwise loop for good.
    while (NumChildren() < n)
        if (!AddItemFromPool()) break;
    if (itemRenderer)
        for (int i = 0; i < NumChildren(); ++i) itemRenderer(i, *GetChildAt(i));
    Arrange();
}

float UiList::ContentSize() const {
    const Vector2 s = ItemSize();
    const bool row = layout == UiListLayout::SingleRow;
    const int count = NumItems();
    if (count == 0) return 0;
    if (layout == UiListLayout::FlowHorizontal) {
        // The last item of a line needs no gap, so one gap is added to the width: 320 with items
        // of 100 and gap 10 gives 330 / 110 = 3 per line. Lines are rounded up: 7 items make (7 +
        // 2) / 3 = 3.
        const int perLine =
            std::max(1, static_cast<int>((Width() + columnGap) / (s.x + columnGap)));
        const int lines = (count + perLine - 1) / perLine;
        return lines * s.y + (lines - 1) * lineGap;
    }
    return row ? count * s.x + (count - 1) * columnGap : count * s.y + (count - 1) * lineGap;
}

void UiList::SetScrollPos(float pos) {
    const float view = layout == UiListLayout::SingleRow ? Width() : Height();
    const float limit = std::max(0.0f, ContentSize() - view);
    pos = std::clamp(pos, 0.0f, limit);
    // A virtual list goes on even at the same offset, as its item count may have changed.
    if (pos == scroll_ && !virtual_) return;
    scroll_ = pos;
    if (virtual_) RefreshVirtual();
    Arrange();
}

void UiList::RefreshVirtual() {
    // The items in view, plus one on each side, are children; the others go back to the pool.
    const Vector2 s = ItemSize();
    const bool row = layout == UiListLayout::SingleRow;
    const float step = row ? s.x + columnGap : s.y + lineGap;
    const float view = row ? Width() : Height();
    // With step 50, view 200 and offset 120, first is 2 and count 4 + 2 = 6, so items 2 to 7 are
    // wanted. Near the end numItems_ - first is smaller and limits it. The floor of 1 keeps the
    // division defined for items without size.
    const int first = std::max(0, static_cast<int>(scroll_ / std::max(1.0f, step)));
    const int count =
        std::min(numItems_ - first, static_cast<int>(view / std::max(1.0f, step)) + 2);
    first_ = first;
    const int want = std::max(0, count);
    // Keeps OnChildrenChanged from arranging after each add and remove; SetScrollPos arranges once
    // afterwards.
    arranging_ = true;
    while (NumChildren() > want) RemoveChildToPoolAt(NumChildren() - 1);
    while (NumChildren() < want)
        if (!AddItemFromPool()) break;
    arranging_ = false;
    // Children are reused by position, so the renderer must fill child i with item first_ + i at
    // each refresh.
    if (itemRenderer)
        for (int i = 0; i < NumChildren(); ++i) itemRenderer(first_ + i, *GetChildAt(i));
}

void UiList::OnChildrenChanged() {
    if (!arranging_) Arrange();
}

void UiList::Arrange() {
    if (arranging_) return;
    arranging_ = true;
    const bool rtl = OnStage() && Stage()->rightToLeft;
    float x = 0, y = 0, lineH = 0;
    const int offsetIndex = virtual_ ? first_ : 0;
    const Vector2 s = ItemSize();
    if (virtual_) {
        // Starts where item first_ belongs: with step 50, first_ 2 and offset 120 that is 100 -
        // 120 = -20, so the item is partly scrolled out.
        if (layout == UiListLayout::SingleRow)
            x = offsetIndex * (s.x + columnGap) - scroll_;
        else
            y = offsetIndex * (s.y + lineGap) - scroll_;
    } else if (layout == UiListLayout::SingleRow) {
        x = -scroll_;
    } else {
        y = -scroll_;
    }
    for (int i = 0; i < NumChildren(); ++i) {
        UiObject* c = GetChildAt(i);
        // The x > 0 test keeps an item wider than the list from leaving an empty line before it.
        if (layout == UiListLayout::FlowHorizontal && x > 0 && x + c->Width() > Width()) {
            x = 0;
            y += lineH + lineGap;
            lineH = 0;
        }
        // Right to left mirrors x: in a width of 300 the first item, 100 wide, goes to 200 at
        // offset 0.
        c->SetPosition(rtl ? Width() - x - c->Width() : x, y);
        if (layout == UiListLayout::SingleColumn) {
            y += c->Height() + lineGap;
        } else {
            x += c->Width() + columnGap;
            lineH = std::max(lineH, c->Height());
        }
    }
    arranging_ = false;
}

void UiList::ResizeToFit(int count) {
    const Vector2 s = ItemSize();
    count = std::max(0, count);
    // One direction is resized and the other kept. Layouts other than SingleRow count as one item
    // per line.
    if (layout == UiListLayout::SingleRow)
        SetSize(count * s.x + std::max(0, count - 1) * columnGap, Height());
    else
        SetSize(Width(), count * s.y + std::max(0, count - 1) * lineGap);
}

void UiList::Dispose() {
    // Pooled objects have no parent, so they must be disposed here and not as children of the
    // list.
    pool_.Clear();
    UiComponent::Dispose();
}

// --- button ---

UiButton::UiButton() {
    opaque = true;
    On(UiEventType::TouchBegin, [this](UiEvent&) {
        pressed_ = true;
        UpdateLook();
    });
    On(UiEventType::TouchEnd, [this](UiEvent&) {
        pressed_ = false;
        UpdateLook();
    });
    // Runs before listeners added later: the mode's selection changes first.
    On(UiEventType::Click, [this](UiEvent&) {
        // A grayed button neither changes its selection nor plays its sound.
        if (Grayed()) return;
        if (mode == UiButtonMode::Check) SetSelected(!selected_);
        if (mode == UiButtonMode::Radio) SetSelected(true);
        if (!sound.empty()) {
            if (UiPackageItem* item = UiPackage::GetItemByURL(sound); item && item->owner)
                if (UiStage* st = Stage())
                    st->PlayOneShotSound(item->owner->GetItemSound(item->name), soundVolume);
        }
    });
}

void UiButton::SetSelected(bool selected) {
    if (mode == UiButtonMode::Common) return;
    // Without a change there is no Changed event, and clearing a sibling that is already clear
    // ends here.
    if (selected_ == selected) return;
    selected_ = selected;
    UpdateLook();
    // Radio buttons of one parent form a group: selecting one clears the others.
    if (selected && mode == UiButtonMode::Radio && Parent())
        for (const auto& sibling : Parent()->Children())
            if (auto* b = dynamic_cast<UiButton*>(sibling.get());
                b && b != this && b->mode == UiButtonMode::Radio)
                b->SetSelected(false);
    // Sent for changes by click and by code alike. In a radio group, the button being cleared has
    // sent its own event before this one.
    UiEvent e;
    e.type = UiEventType::Changed;
    e.target = this;
    Dispatch(e);
}

void UiButton::SetTitle(std::string title) {
    // Works if the child named title is a text field; otherwise the call does nothing.
    if (auto* t = dynamic_cast<UiTextField*>(GetChild("title"))) t->SetText(std::move(title));
}

std::string UiButton::Title() const {
    if (auto* t = dynamic_cast<UiTextField*>(GetChild("title"))) return t->Text();
    return "";
}

void UiButton::SetIcon(std::string url) {
    if (auto* l = dynamic_cast<UiLoader*>(GetChild("icon"))) l->SetUrl(std::move(url));
}

void UiButton::FireClick() {
    UiEvent e;
    e.type = UiEventType::Click;
    e.target = this;
    Bubble(e);
}

void UiButton::ConstructFromXML() {
    UpdateLook();
}

void UiButton::UpdateLook() {
    const bool down = pressed_ || selected_;
    // The up child stays visible if there is no down child to replace it, so pressing does not
    // blank the button. A selected button shows as down even after release.
    if (UiObject* up = GetChild("up")) up->SetVisible(!down || !GetChild("down"));
    if (UiObject* dn = GetChild("down")) dn->SetVisible(down);
}

void UiButton::DrawSelf(UiCanvas&, const UiMatrix&, float) {}

// --- swipe gesture ---

UiSwipeGesture::UiSwipeGesture(UiObject& host) : host_(host.weak_from_this()) {
    // The handlers capture this, so Dispose must remove them by these ids before the gesture goes.
    // The host is held weakly, which does not prolong its life but needs a host already owned by a
    // shared_ptr.
    ids_[0] = host.On(UiEventType::TouchBegin, [this](UiEvent& e) {
        // One touch is followed at a time; further fingers are ignored until it ends.
        if (active_) return;
        active_ = true;
        touch_ = e.touchId;
        startPosition = position = e.position;
        delta = {};
        if (onBegin) onBegin(*this);
    });
    ids_[1] = host.On(UiEventType::TouchMove, [this](UiEvent& e) {
        if (!active_ || e.touchId != touch_) return;
        // delta is the step since the last event; the whole way is position minus startPosition.
        delta = {e.position.x - position.x, e.position.y - position.y};
        position = e.position;
        if (onMove) onMove(*this);
    });
    ids_[2] = host.On(UiEventType::TouchEnd, [this](UiEvent& e) {
        if (!active_ || e.touchId != touch_) return;
        active_ = false;
        delta = {e.position.x - position.x, e.position.y - position.y};
        position = e.position;
        if (onEnd) onEnd(*this);
    });
}

UiSwipeGesture::~UiSwipeGesture() {
    Dispose();
}

void UiSwipeGesture::Dispose() {
    // With the host gone there is nothing to unsubscribe from. After the reset a second call, as
    // from the destructor, does nothing.
    if (auto h = host_.lock()) {
        h->Off(UiEventType::TouchBegin, ids_[0]);
        h->Off(UiEventType::TouchMove, ids_[1]);
        h->Off(UiEventType::TouchEnd, ids_[2]);
    }
    host_.reset();
}

}  // namespace corvanta::platform::ui
