// The UI toolkit's object model: every widget is a UiObject (a rectangle with position, size,
// scale, pivot, rotation, alpha, visibility, a touchable flag and a free tag), and UiComponent is
// the container widget that holds children in order and may clip them to its rectangle.
// Coordinates are UI pixels with the origin at the top-left corner and y pointing down; a
// widget's x, y place its top-left corner in its parent, and scale and rotation turn around its
// pivot (fractions of its size). Widgets are shared objects: a parent holds its children, and
// Dispose takes a widget out of the tree and drops its listeners and children.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/math/Color.h"
#include "platform/engine/math/Vector2.h"

namespace corvanta::platform::ui {

using engine::Color;
using engine::Vector2;

class UiComponent;
class UiCanvas;
class UiStage;

// A 2-D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct UiMatrix {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    UiMatrix operator*(const UiMatrix& o) const;  // this after o
    UiMatrix Inverse() const;
    bool AxisAligned() const { return b == 0 && c == 0; }
    // The average scale (for text and line widths).
    float Scale() const;
};

// A rectangle in UI pixels (top-left origin).
struct UiRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(Vector2 p) const {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    UiRect Intersect(const UiRect& o) const;
};

// How a widget's pixels meet what is below: Normal blends by alpha; Off writes them as they are,
// alpha included (a render texture that already holds its own background).
enum class UiBlendMode { Normal, Off };

enum class UiEventType {
    TouchBegin,
    TouchMove,
    TouchEnd,
    Click,
    AddedToStage,
    RemovedFromStage,
    Changed,  // selection of buttons, scrolling of lists
    Count
};
const char* UiEventName(UiEventType type);

struct UiEvent {
    UiEventType type = UiEventType::Click;
    class UiObject* target = nullptr;  // where the event started
    class UiObject* sender = nullptr;  // whose listener runs
    Vector2 position;                  // stage position of the touch
    int touchId = -1;
    bool stopped = false;  // a listener may stop the event from bubbling on
    void StopPropagation() { stopped = true; }
};

class UiObject : public std::enable_shared_from_this<UiObject> {
  public:
    using Listener = std::function<void(UiEvent&)>;

    UiObject();
    virtual ~UiObject();
    UiObject(const UiObject&) = delete;
    UiObject& operator=(const UiObject&) = delete;

    // The widget's kind as package descriptions and Lua name it.
    virtual const char* TypeName() const { return "object"; }

    std::string name;
    // A free integer for the scripts (lists use it for an item's slot).
    int tag = 0;
    // Text data the scripts may attach.
    std::string data;
    // The package item this widget was made from ("ui://package/item"), or "".
    std::string resourceURL;

    float X() const { return x_; }
    float Y() const { return y_; }
    void SetX(float x) { SetPosition(x, y_); }
    void SetY(float y) { SetPosition(x_, y); }
    void SetPosition(float x, float y);
    float Width() const { return width_; }
    float Height() const { return height_; }
    void SetSize(float width, float height);
    float ScaleX() const { return scaleX_; }
    float ScaleY() const { return scaleY_; }
    void SetScale(float sx, float sy);
    float PivotX() const { return pivotX_; }
    float PivotY() const { return pivotY_; }
    void SetPivot(float px, float py);
    float Rotation() const { return rotation_; }  // degrees, clockwise on screen
    void SetRotation(float degrees);
    float Alpha() const { return alpha_; }
    void SetAlpha(float alpha);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Touchable() const { return touchable_; }
    void SetTouchable(bool touchable) { touchable_ = touchable; }
    // Grey look and no touches (buttons draw dimmed).
    bool Grayed() const { return grayed_; }
    void SetGrayed(bool grayed) { grayed_ = grayed; }

    UiComponent* Parent() const { return parent_; }
    // The stage this widget is shown on, or null.
    UiStage* Stage() const;
    bool OnStage() const { return Stage() != nullptr; }
    void RemoveFromParent();

    // The transform from this widget's space to its parent's.
    UiMatrix LocalMatrix() const;
    // To stage space.
    UiMatrix StageMatrix() const;
    Vector2 LocalToGlobal(Vector2 p) const { return StageMatrix().Apply(p); }
    Vector2 GlobalToLocal(Vector2 p) const { return StageMatrix().Inverse().Apply(p); }

    // Listeners run in the order added; the id removes one.
    int On(UiEventType type, Listener listener);
    void Off(UiEventType type, int id);
    void OffAll(UiEventType type);
    bool HasListeners(UiEventType type) const;
    // Runs the listeners of this widget, then its parents' (bubbling) until one stops it.
    void Bubble(UiEvent& event);
    // Runs only this widget's listeners.
    void Dispatch(UiEvent& event);
    void OnClick(Listener l) { On(UiEventType::Click, std::move(l)); }

    // The widget under a point of this widget's local space that takes touches, or null.
    virtual UiObject* HitTest(Vector2 local);

    // Draws the widget with the transform to stage space and the inherited alpha.
    virtual void Draw(UiCanvas& canvas, const UiMatrix& toStage, float alpha);

    // Takes the widget out of its parent and drops listeners; children are disposed too.
    virtual void Dispose();
    bool Disposed() const { return disposed_; }

    // Stage membership changed (the widget, or an ancestor, was added or removed).
    virtual void OnStageChanged(bool onStage);

    // Counts every UiObject alive (leak checks).
    static std::size_t LiveCount();

  protected:
    virtual void OnSizeChanged() {}
    // A subclass that lays out children asks for a layout pass through this.
    void Invalidate();

  private:
    friend class UiComponent;
    UiComponent* parent_ = nullptr;
    float x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    float scaleX_ = 1, scaleY_ = 1, pivotX_ = 0, pivotY_ = 0, rotation_ = 0, alpha_ = 1;
    bool visible_ = true, touchable_ = true, grayed_ = false, disposed_ = false;
    int nextListener_ = 1;
    std::vector<std::pair<int, Listener>> listeners_[static_cast<int>(UiEventType::Count)];
};

using UiObjectPtr = std::shared_ptr<UiObject>;

// A container of child widgets, drawn in child order (later children on top).
class UiComponent : public UiObject {
  public:
    const char* TypeName() const override { return "component"; }

    int NumChildren() const { return static_cast<int>(children_.size()); }
    UiObject* GetChildAt(int index) const;
    UiObject* GetChild(std::string_view name) const;
    int GetChildIndex(const UiObject* child) const;  // -1 when not a child
    // Adds at the end (or moves there when already a child; a child of another parent moves
    // here). Answers the child.
    UiObject* AddChild(UiObjectPtr child);
    // index is clamped to 0..NumChildren().
    UiObject* AddChildAt(UiObjectPtr child, int index);
    // Answers the removed child (kept alive by the return value), or null.
    UiObjectPtr RemoveChild(UiObject* child, bool dispose = false);
    UiObjectPtr RemoveChildAt(int index, bool dispose = false);
    // endIndex < 0 or past the last child means the last child.
    void RemoveChildren(int beginIndex = 0, int endIndex = -1, bool dispose = false);
    void SetChildIndex(UiObject* child, int index);
    const std::vector<UiObjectPtr>& Children() const { return children_; }

    // Children are clipped to the component's rectangle.
    bool clipChildren = false;
    // Touches on the component's empty area hit it (by default only its children take touches).
    bool opaque = false;

    // Called once after a package has built the component and its children.
    virtual void ConstructFromXML() {}

    UiObject* HitTest(Vector2 local) override;
    void Draw(UiCanvas& canvas, const UiMatrix& toStage, float alpha) override;
    void Dispose() override;
    void OnStageChanged(bool onStage) override;

  protected:
    // Draws the component's own look below its children (backgrounds).
    virtual void DrawSelf(UiCanvas&, const UiMatrix&, float) {}
    virtual void OnChildrenChanged() {}

  private:
    std::vector<UiObjectPtr> children_;
};

using UiComponentPtr = std::shared_ptr<UiComponent>;

}  // namespace corvanta::platform::ui
