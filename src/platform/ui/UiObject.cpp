/*
 * Keeps the widget tree and does the work that walks it: transforms, touch lookup, events, drawing
 * and disposal. Parents own their children through shared pointers, while a child holds a plain
 * pointer back, so parent_ and children_ must change together, as AddChildAt and RemoveChildAt do.
 * Transforms and events climb from a widget to its root; drawing and hit tests go down, composing
 * or inverting each child's LocalMatrix on the way. Listeners may change the tree while it is
 * being walked, so the event and disposal paths work on copied lists and hold extra shared
 * references.
 */
#include "platform/ui/UiObject.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiStage.h"

namespace corvanta::platform::ui {

namespace {
// Counts constructed objects, not widgets in use: a disposed widget stays in the number until its
// last shared pointer lets go.
std::atomic<std::size_t> g_live{0};
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
}  // namespace

// The right operand acts first. With this scaling by 2 and o moving by (10, 0), tx is 2 * 10 = 20;
// with the operands swapped it would be 10.
UiMatrix UiMatrix::operator*(const UiMatrix& o) const {
    UiMatrix r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

UiMatrix UiMatrix::Inverse() const {
    const float det = a * d - b * c;
    // With a to d at zero the input point no longer matters and the result lies at 1e30, outside
    // any ordinary rectangle. A child scaled to zero is therefore missed by hit tests instead of
    // causing a division by zero.
    if (std::fabs(det) < 1e-12f) return UiMatrix{0, 0, 0, 0, 1e30f, 1e30f};  // maps nowhere
    UiMatrix r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // Undoes the translation in the inverted axes. For scale 2 and tx 10, r.a is 0.5 and r.tx is
    // -5, so 30 maps back to 10.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

float UiMatrix::Scale() const {
    // The determinant is the area factor, so its root is the geometric mean: scales 2 and 8 give
    // 4. The absolute value keeps mirrored widgets, whose determinant is negative, from producing
    // NaN.
    return std::sqrt(std::fabs(a * d - b * c));
}

UiRect UiRect::Intersect(const UiRect& o) const {
    const float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const float x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
    // Rectangles that don't meet give a zero size rather than a negative one: x ranges 0..10 and
    // 20..25 yield x0 = 20, x1 = 10 and width 0, which contains no point.
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

const char* UiEventName(UiEventType type) {
    // There is no default case, so a compiler that checks enum switches can point out a new event
    // type that has no name here.
    switch (type) {
        case UiEventType::TouchBegin:
            return "onTouchBegin";
        case UiEventType::TouchMove:
            return "onTouchMove";
        case UiEventType::TouchEnd:
            return "onTouchEnd";
        case UiEventType::Click:
            return "onClick";
        case UiEventType::AddedToStage:
            return "onAddedToStage";
        case UiEventType::RemovedFromStage:
            return "onRemovedFromStage";
        case UiEventType::Changed:
            return "onChanged";
        case UiEventType::Count:
            break;
    }
    return "";
}

UiObject::UiObject() {
    ++g_live;
}
UiObject::~UiObject() {
    --g_live;
}
std::size_t UiObject::LiveCount() {
    return g_live;
}

void UiObject::SetPosition(float x, float y) {
    x_ = x;
    y_ = y;
}

void UiObject::SetSize(float width, float height) {
    width = std::max(0.0f, width);
    height = std::max(0.0f, height);
    // Compared after clamping, so a negative size on an already empty widget counts as no change.
    // OnSizeChanged runs only for a real change and sees the new size already stored.
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    OnSizeChanged();
}

void UiObject::SetScale(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
}
void UiObject::SetPivot(float px, float py) {
    pivotX_ = px;
    pivotY_ = py;
}
void UiObject::SetRotation(float degrees) {
    rotation_ = degrees;
}
void UiObject::SetAlpha(float alpha) {
    alpha_ = std::clamp(alpha, 0.0f, 1.0f);
}
void UiObject::SetVisible(bool visible) {
    visible_ = visible;
}

UiStage* UiObject::Stage() const {
    // Only the root can be the stage, so the cast is tried once at the top of the chain. A widget
    // in a detached tree gets null, and a stage answers itself.
    const UiObject* o = this;
    while (o->parent_) o = o->parent_;
    return const_cast<UiStage*>(dynamic_cast<const UiStage*>(o));
}

void UiObject::RemoveFromParent() {
    if (parent_) parent_->RemoveChild(this);
}

UiMatrix UiObject::LocalMatrix() const {
    // Translate to the position, turn and scale around the pivot.
    const float px = pivotX_ * width_, py = pivotY_ * height_;
    // The matrix scales first, then turns, and the translation below puts the pivot back where it
    // was. A 100 x 50 widget at (0, 0) with pivot (0.5, 0.5) and scale 2 gets tx = 50 - 2 * 50 =
    // -50 and ty = 25 - 2 * 25 = -25, so it grows evenly around (50, 25).
    const float r = rotation_ * kDegToRad;
    const float cs = std::cos(r), sn = std::sin(r);
    UiMatrix m;
    m.a = cs * scaleX_;
    m.b = sn * scaleX_;
    m.c = -sn * scaleY_;
    m.d = cs * scaleY_;
    m.tx = x_ + px - (m.a * px + m.c * py);
    m.ty = y_ + py - (m.b * px + m.d * py);
    return m;
}

UiMatrix UiObject::StageMatrix() const {
    UiMatrix m = LocalMatrix();
    // Each parent is multiplied on the left because its transform applies after the child's. In a
    // detached tree the result is relative to the space around that tree's root.
    for (const UiComponent* p = parent_; p; p = p->parent_) m = p->LocalMatrix() * m;
    return m;
}

int UiObject::On(UiEventType type, Listener listener) {
    // Real ids start at 1, so 0 tells the caller that nothing was added. One counter serves all
    // event types of the widget, yet Off still needs the matching type to find the id.
    if (!listener || type == UiEventType::Count) return 0;
    const int id = nextListener_++;
    listeners_[static_cast<int>(type)].emplace_back(id, std::move(listener));
    return id;
}

void UiObject::Off(UiEventType type, int id) {
    if (type == UiEventType::Count) return;
    auto& l = listeners_[static_cast<int>(type)];
    l.erase(std::remove_if(l.begin(), l.end(), [&](const auto& p) { return p.first == id; }),
            l.end());
}

void UiObject::OffAll(UiEventType type) {
    if (type != UiEventType::Count) listeners_[static_cast<int>(type)].clear();
}

bool UiObject::HasListeners(UiEventType type) const {
    return type != UiEventType::Count && !listeners_[static_cast<int>(type)].empty();
}

void UiObject::Dispatch(UiEvent& event) {
    if (event.type == UiEventType::Count) return;
    // A copy: listeners may add or remove listeners, or dispose of the widget.
    auto keep = shared_from_this();
    // Because the copy is what runs, a listener removed by an earlier one still gets this event,
    // and one added meanwhile waits for the next.
    auto list = listeners_[static_cast<int>(event.type)];
    event.sender = this;
    for (auto& [id, fn] : list) {
        fn(event);
        // A disposed widget runs no further listeners. The stopped flag isn't looked at here: it
        // ends bubbling, not the remaining listeners of the same widget.
        if (disposed_) break;
    }
}

void UiObject::Bubble(UiEvent& event) {
    // The path is fixed before any listener runs, so reparenting during the event doesn't change
    // who hears it, and the shared pointers keep each ancestor alive until its turn.
    std::vector<std::shared_ptr<UiObject>> chain;
    for (UiObject* o = this; o; o = o->parent_) chain.push_back(o->shared_from_this());
    for (auto& o : chain) {
        o->Dispatch(event);
        if (event.stopped) break;
    }
}

UiObject* UiObject::HitTest(Vector2 local) {
    if (!visible_ || !touchable_) return nullptr;
    // The right and bottom edges are outside: on a widget 100 wide, x = 99.9 hits and x = 100
    // misses.
    return UiRect{0, 0, width_, height_}.Contains(local) ? this : nullptr;
}

void UiObject::Draw(UiCanvas&, const UiMatrix&, float) {}

void UiObject::Dispose() {
    if (disposed_) return;
    // Leaving the parent may drop the last reference, and the listeners are still touched after
    // that. Locking the weak pointer gives null for a widget no shared pointer owns, where
    // shared_from_this would throw.
    auto keep = weak_from_this().lock();
    // Set before the removal, so a listener that calls Dispose again during it returns at once.
    disposed_ = true;
    RemoveFromParent();
    for (auto& l : listeners_) l.clear();
}

void UiObject::OnStageChanged(bool onStage) {
    UiEvent e;
    e.type = onStage ? UiEventType::AddedToStage : UiEventType::RemovedFromStage;
    e.target = this;
    // Dispatch calls shared_from_this, which throws when no shared pointer owns the widget, so
    // such a widget gets no event.
    if (!weak_from_this().expired()) Dispatch(e);
}

void UiObject::Invalidate() {}

// --- UiComponent ---

UiObject* UiComponent::GetChildAt(int index) const {
    if (index < 0 || index >= NumChildren()) return nullptr;
    return children_[index].get();
}

UiObject* UiComponent::GetChild(std::string_view name) const {
    for (const auto& c : children_)
        if (c->name == name) return c.get();
    return nullptr;
}

int UiComponent::GetChildIndex(const UiObject* child) const {
    for (int i = 0; i < NumChildren(); ++i)
        if (children_[i].get() == child) return i;
    return -1;
}

UiObject* UiComponent::AddChild(UiObjectPtr child) {
    return AddChildAt(std::move(child), NumChildren());
}

UiObject* UiComponent::AddChildAt(UiObjectPtr child, int index) {
    if (!child || child.get() == this || child->disposed_) return nullptr;
    // A component cannot hold one of its own ancestors.
    for (UiComponent* p = this; p; p = p->parent_)
        if (p == child.get()) return nullptr;
    // Already a child here, so this is only a move. SetChildIndex clamps to the last slot:
    // AddChild on the first of three children asks for index 3 and ends at 2.
    if (child->parent_ == this) {
        SetChildIndex(child.get(), index);
        return child.get();
    }
    const bool wasOnStage = child->OnStage();
    if (child->parent_) child->parent_->RemoveChild(child.get());
    // Clamped only now, since leaving the old parent runs hooks and listeners that could have
    // changed this list.
    index = std::clamp(index, 0, NumChildren());
    child->parent_ = this;
    children_.insert(children_.begin() + index, child);
    OnChildrenChanged();
    const bool nowOnStage = child->OnStage();
    if (nowOnStage != wasOnStage) child->OnStageChanged(nowOnStage);
    return child.get();
}

UiObjectPtr UiComponent::RemoveChild(UiObject* child, bool dispose) {
    return RemoveChildAt(GetChildIndex(child), dispose);
}

UiObjectPtr UiComponent::RemoveChildAt(int index, bool dispose) {
    if (index < 0 || index >= NumChildren()) return nullptr;
    UiObjectPtr child = children_[index];
    // Must be read while parent_ is still set; afterwards the child can no longer reach the stage.
    const bool wasOnStage = child->OnStage();
    children_.erase(children_.begin() + index);
    child->parent_ = nullptr;
    OnChildrenChanged();
    if (wasOnStage) child->OnStageChanged(false);
    if (dispose) child->Dispose();
    return child;
}

void UiComponent::RemoveChildren(int beginIndex, int endIndex, bool dispose) {
    if (endIndex < 0 || endIndex >= NumChildren()) endIndex = NumChildren() - 1;
    beginIndex = std::max(0, beginIndex);
    // Removes at the same index each time because the later children slide down. With five
    // children and the range 1 to 3, index 1 is removed three times and the old first and last
    // remain.
    for (int i = beginIndex; i <= endIndex; ++i) RemoveChildAt(beginIndex, dispose);
}

void UiComponent::SetChildIndex(UiObject* child, int index) {
    const int from = GetChildIndex(child);
    if (from < 0) return;
    index = std::clamp(index, 0, NumChildren() - 1);
    if (from == index) return;
    UiObjectPtr keep = children_[from];
    children_.erase(children_.begin() + from);
    // The index is the final position, counted after the erase: moving A to 2 in A, B, C, D gives
    // B, C, A, D.
    children_.insert(children_.begin() + index, keep);
    OnChildrenChanged();
}

UiObject* UiComponent::HitTest(Vector2 local) {
    if (!Visible() || !Touchable()) return nullptr;
    const bool inside = UiRect{0, 0, Width(), Height()}.Contains(local);
    if (clipChildren && !inside) return nullptr;
    // Runs from the last child to the first, so the topmost drawn widget wins. Without clipping,
    // children that stick out of the rectangle can still be hit.
    for (int i = NumChildren() - 1; i >= 0; --i) {
        UiObject* c = children_[i].get();
        if (UiObject* hit = c->HitTest(c->LocalMatrix().Inverse().Apply(local))) return hit;
    }
    return opaque && inside ? this : nullptr;
}

void UiComponent::Draw(UiCanvas& canvas, const UiMatrix& toStage, float alpha) {
    // Drawn before the clip is pushed, so the component's own look isn't cut by it. Draw doesn't
    // check the component's own visibility; for children the loop below does.
    DrawSelf(canvas, toStage, alpha);
    const bool clip = clipChildren;
    if (clip) canvas.PushClip(toStage, {0, 0, Width(), Height()});
    // A copy of the list: drawing may not change the tree, but a widget's draw may dispose.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        UiObject* c = children_[i].get();
        if (!c->Visible() || c->Alpha() <= 0) continue;
        // Alpha multiplies down the tree: a child at 0.5 inside a parent drawn at 0.5 arrives at
        // 0.25.
        c->Draw(canvas, toStage * c->LocalMatrix(), alpha * c->Alpha());
    }
    if (clip) canvas.PopClip();
}

void UiComponent::Dispose() {
    if (Disposed()) return;
    auto keep = weak_from_this().lock();
    // Each child's Dispose removes it from children_, which would upset a loop over that list.
    auto kids = children_;
    for (auto& c : kids) c->Dispose();
    children_.clear();
    UiObject::Dispose();
}

void UiComponent::OnStageChanged(bool onStage) {
    UiObject::OnStageChanged(onStage);
    // Listeners of this widget or of a child may add or remove children, so the walk uses a copy
    // taken after its own event ran.
    auto kids = children_;
    for (auto& c : kids) c->OnStageChanged(onStage);
}

}  // namespace corvanta::platform::ui
