// The toolkit's widgets: image, graph (rectangle, ellipse, polygon, or a placeholder holding
// another display object), loader (a package item or an external picture, with fill modes and a
// failed state), button (common, check and radio modes, selected state, click events), text
// field and rich text field (FreeType glyphs, alignment, auto-size, templates, bracket tags and
// inline images), and list (a component whose items come from a pool by resource URL and are
// laid out in a column, a row or flowing lines; virtual lists create only the visible items).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/text/Font.h"
#include "platform/engine/text/TextDraw.h"
#include "platform/ui/UbbParser.h"
#include "platform/ui/UiObject.h"
#include "platform/ui/UiTexture.h"

namespace corvanta::platform::ui {

class UiImage : public UiObject {
  public:
    const char* TypeName() const override { return "image"; }
    UiTexturePtr texture;
    Color color = Color::White();
    UiBlendMode blendMode = UiBlendMode::Normal;
    // A nine-slice grid in the picture's pixels (origin top-left): the corners keep their size,
    // the edges stretch along themselves and the centre both ways. Pictures stored turned in
    // their atlas are drawn stretched.
    std::optional<UiRect> scale9Grid;
    // Sets the texture and, when the image has no size yet, takes the texture's.
    void SetTexture(UiTexturePtr t);
    void Draw(UiCanvas& canvas, const UiMatrix& toStage, float alpha) override;
};

enum class UiGraphShape { None, Rect, Ellipse, Polygon };

class UiGraph : public UiComponent {
  public:
    const char* TypeName() const override { return "graph"; }
    UiGraphShape shape = UiGraphShape::None;
    Color fillColor = Color::White();
    Color lineColor = Color::Black();
    float lineSize = 0;
    std::vector<Vector2> points;  // polygon, local pixels

    void DrawRect(float w, float h, float lineSize, Color line, Color fill);
    void DrawEllipse(float w, float h, Color fill);
    void DrawPolygon(std::vector<Vector2> pts, Color fill);
    void Clear() { shape = UiGraphShape::None; }
    // The placeholder use: shows `object` (replacing the previous one) at the graph's place.
    void SetNativeObject(UiObjectPtr object);
    UiObject* NativeObject() const { return native_.get(); }

    UiObject* HitTest(Vector2 local) override;

  protected:
    void DrawSelf(UiCanvas& canvas, const UiMatrix& toStage, float alpha) override;

  private:
    UiObjectPtr native_;
};

enum class UiFillType { None, Scale, ScaleFree, ScaleMatchHeight, ScaleMatchWidth };

class UiLoader : public UiObject {
  public:
    const char* TypeName() const override { return "loader"; }
    UiFillType fill = UiFillType::None;
    Color color = Color::White();

    const std::string& Url() const { return url_; }
    // A package URL ("ui://package/item") shows the item's picture; anything else goes
    // through the external load step. An empty URL clears the loader.
    void SetUrl(std::string url);
    bool Failed() const { return failed_; }
    const UiTexturePtr& Texture() const { return texture_; }
    const UiTexturePtr& ExternalTexture() const { return external_; }

    void Draw(UiCanvas& canvas, const UiMatrix& toStage, float alpha) override;
    void Dispose() override;

  protected:
    // The external load step: load url_ and answer through OnExternalLoadSuccess or
    // OnExternalLoadFailed. This toolkit knows no external source, so it fails.
    virtual void LoadExternal();
    // Gives an external texture back (its reference count goes down).
    virtual void FreeExternal(UiTexture& texture);
    void OnExternalLoadSuccess(UiTexturePtr texture);
    void OnExternalLoadFailed();

  private:
    void Clear();
    std::string url_;
    UiTexturePtr texture_;   // what is shown
    UiTexturePtr external_;  // when it came from the external step
    bool failed_ = false;
};

using UiLoaderFactory = std::function<std::shared_ptr<UiLoader>()>;
// The class loaders are made of (the host replaces it); null restores the toolkit's own.
void SetLoaderFactory(UiLoaderFactory factory);
std::shared_ptr<UiLoader> CreateLoader();

enum class UiAutoSize { None, Both, Height };

class UiTextField : public UiObject {
  public:
    const char* TypeName() const override { return "text"; }
    engine::TextStyle style;
    UiAutoSize autoSize = UiAutoSize::Both;
    bool singleLine = false;
    bool upperCase = false;  // shown in capitals by the text flags' casing rules
    // Replaces {name} and {name=default} by the values of SetVar.
    bool templateVars = false;

    virtual void SetText(std::string text);
    const std::string& Text() const { return text_; }
    void SetVar(const std::string& name, std::string value);
    void FlushVars() { SetText(text_); }
    // The laid-out text's size.
    float TextWidth() const { return textWidth_; }
    float TextHeight() const { return textHeight_; }

    void Draw(UiCanvas& canvas, const UiMatrix& toStage, float alpha) override;

    // The template step on its own: {name} / {name=default} replaced by `vars`.
    static std::string ApplyTemplate(std::string_view text,
                                     const std::map<std::string, std::string>& vars);
    // Upper case by the process-wide text flags (Turkish dotted/dotless i, Cyrillic).
    static std::u32string ToUpper(std::u32string_view text);

  protected:
    void OnSizeChanged() override;
    virtual void Layout();
    std::string text_;
    std::string shown_;  // after templates
    std::map<std::string, std::string> vars_;
    std::vector<engine::TextLine> lines_;
    float textWidth_ = 0, textHeight_ = 0;
    bool laying_ = false;
};

// One emoji the rich text field knows: its picture's URL.
struct UiEmoji {
    std::string url;
};
using UiEmojiTable = std::map<std::uint32_t, UiEmoji>;

// Rich text: after the text hook (emoji codes in this build) and the templates, bracket tags are
// turned into markup and the markup (<b>, <i>, <u>, <font color size>, <a href>, <img src
// width height/>, <br/>) is laid out in runs with inline images that wrap like words.
class UiRichTextField : public UiTextField {
  public:
    const char* TypeName() const override { return "richtext"; }
    // Texts longer than this are cut (a clear log line), so layout stays bounded.
    static constexpr std::size_t kMaxTextBytes = 4 * 1024 * 1024;

    UiRichTextField();

    // Every text set goes first through this hook (set once by the host; may be null).
    using TextHook = std::function<std::string(std::string_view)>;
    static void SetTextHook(TextHook hook);
    // Rich text fields are handed this table when created (set by the host; may be null).
    using EmojiTableSource = std::function<UiEmojiTable*()>;
    static void SetEmojiTableSource(EmojiTableSource source);

    UiEmojiTable* emojies = nullptr;
    UbbParser& Ubb() { return ubb_; }
    bool ubbEnabled = true;

    void SetText(std::string text) override;
    const std::string& Markup() const { return markup_; }

    struct Run {
        std::u32string text;  // empty for an image
        std::string imageUrl;
        UiTexturePtr image;
        float x = 0, y = 0, width = 0, height = 0;  // placed in the field
        Color color = Color::White();
        int fontSize = 14;
        std::string href;
        bool underline = false;
    };
    const std::vector<Run>& Runs() const { return runs_; }
    // The link under a local point, or "".
    std::string LinkAt(Vector2 local) const;

    void Draw(UiCanvas& canvas, const UiMatrix& toStage, float alpha) override;

  protected:
    void Layout() override;

  private:
    UbbParser ubb_;
    std::string markup_;
    std::vector<Run> runs_;
};

enum class UiListLayout { SingleColumn, SingleRow, FlowHorizontal };

// Widgets kept for reuse, by the resource URL they were made from.
class UiObjectPool {
  public:
    // A pooled widget for the URL, or a new one from its package item; null when the URL names
    // nothing that can be created.
    UiObjectPtr GetObject(const std::string& url);
    // Takes a widget back (out of its parent); widgets without a resource URL are disposed.
    void ReturnObject(UiObjectPtr object);
    // Disposes of every pooled widget.
    void Clear();
    std::size_t Count() const;
    std::size_t Count(const std::string& url) const;

  private:
    std::unordered_map<std::string, std::vector<UiObjectPtr>> pool_;
};

class UiList : public UiComponent {
  public:
    const char* TypeName() const override { return "list"; }
    UiListLayout layout = UiListLayout::SingleColumn;
    float lineGap = 0;
    float columnGap = 0;
    std::string defaultItem;  // URL of items made by AddItemFromPool() and numItems
    // Called for each item index when numItems is set (and in virtual mode as items scroll in).
    std::function<void(int, UiObject&)> itemRenderer;

    UiList();
    UiObjectPool& Pool() { return pool_; }

    UiObject* AddItemFromPool(const std::string& url = "");
    UiObjectPtr GetFromPool(const std::string& url);
    void ReturnToPool(UiObjectPtr obj);
    void RemoveChildToPoolAt(int index);
    void RemoveChildToPool(UiObject* child);
    void RemoveChildrenToPool(int beginIndex = 0, int endIndex = -1);

    // Plain lists create numItems children; virtual lists only those in view.
    void SetVirtual();
    bool IsVirtual() const { return virtual_; }
    int NumItems() const { return virtual_ ? numItems_ : NumChildren(); }
    void SetNumItems(int n);
    // Scroll offset along the list's direction (pixels, clamped to the content).
    float ScrollPos() const { return scroll_; }
    void SetScrollPos(float pos);
    float ContentSize() const;
    // The first item index shown (virtual lists).
    int FirstIndex() const { return first_; }

    void ResizeToFit(int count);
    void Dispose() override;

  protected:
    void OnChildrenChanged() override;
    void OnSizeChanged() override { Arrange(); }

  private:
    void Arrange();
    void RefreshVirtual();
    Vector2 ItemSize() const;
    UiObjectPool pool_;
    bool virtual_ = false;
    bool arranging_ = false;
    int numItems_ = 0;
    int first_ = 0;
    float scroll_ = 0;
};

enum class UiButtonMode { Common, Check, Radio };

// A component that reacts to touches: pressed while held, clicked on release, selected in the
// check and radio modes. Its look comes from its children: "up", "down" (shown while pressed or
// selected), a "title" text field and an "icon" loader, when the package gives them.
class UiButton : public UiComponent {
  public:
    const char* TypeName() const override { return "button"; }
    UiButtonMode mode = UiButtonMode::Common;
    // A sound of a package (URL) played by the stage on click.
    std::string sound;
    float soundVolume = 1.0f;

    UiButton();
    bool Selected() const { return selected_; }
    void SetSelected(bool selected);
    bool Pressed() const { return pressed_; }
    void SetTitle(std::string title);
    std::string Title() const;
    void SetIcon(std::string url);
    // A click as if touched (listeners run, mode and sound apply).
    void FireClick();

    void ConstructFromXML() override;

  protected:
    void DrawSelf(UiCanvas& canvas, const UiMatrix& toStage, float alpha) override;

  private:
    void UpdateLook();
    bool selected_ = false, pressed_ = false;
};

// The swipe gesture on a widget: begin, move and end with the touch's stage position.
class UiSwipeGesture {
  public:
    using Handler = std::function<void(const UiSwipeGesture&)>;
    explicit UiSwipeGesture(UiObject& host);
    ~UiSwipeGesture();
    UiSwipeGesture(const UiSwipeGesture&) = delete;
    UiSwipeGesture& operator=(const UiSwipeGesture&) = delete;

    Handler onBegin, onMove, onEnd;
    Vector2 position;  // stage position of the latest event
    Vector2 delta;     // since the previous event
    Vector2 startPosition;
    bool Active() const { return active_; }
    void Dispose();

  private:
    std::weak_ptr<UiObject> host_;
    int ids_[3] = {0, 0, 0};
    int touch_ = -1;
    bool active_ = false;
};

}  // namespace corvanta::platform::ui
