/*
 * Lays out a swipeable row and a vertical stack of toolkit components. In the row, a swipe adds to
 * one running offset, from which each child's x and then its scale are recomputed; when the swipe
 * ends, the children are snapped from the x values they then have. ConstructFromXML must run
 * first, since it makes the pool and the gesture and derives the four x bounds the layout compares
 * against. The stack keeps its own item list beside the child list and resizes its background when
 * items, width or bounds change.
 */
#include "ui_widgets/SweepList.h"

#include "platform/ui/UiPackage.h"

namespace corvanta {

using platform::ui::UiObject;
using platform::ui::UiObjectPtr;
using platform::ui::Vector2;

std::shared_ptr<SweepList> SweepList::New() {
    auto s = std::make_shared<SweepList>();
    s->ConstructFromXML();
    return s;
}

void SweepList::ConstructFromXML() {
    _pool = std::make_unique<platform::ui::UiObjectPool>();
    gesture_ = std::make_unique<platform::ui::UiSwipeGesture>(*this);
    gesture_->onBegin = [this](const platform::ui::UiSwipeGesture& g) {
        OnSwipeBegin(g.position.x);
    };
    gesture_->onMove = [this](const platform::ui::UiSwipeGesture& g) { OnSwipeMove(g.position.x); };
    gesture_->onEnd = [this](const platform::ui::UiSwipeGesture&) { OnSwipeEnd(); };
    // The row takes touches over its whole rectangle, so a swipe may start between items.
    opaque = true;
    MoveOffset = 0;
    beforeMoveX = 0;
    ChangeWidth = ItemWidth * MinScale;
    MaxWidth = ItemWidth * 2;
    // The bounds use the row's width at this moment, so a later resize does not move them. With a
    // width of 1000 and the default sizes, ChangeWidth is 166.5 and MaxWidth 370, giving p1 33.5,
    // p2 200, p3 570 and p4 736.5.
    const float w = Width();
    p1 = w * 0.5f - MaxWidth * 0.5f - ChangeWidth - 115;
    p2 = p1 + ChangeWidth;
    p3 = p2 + MaxWidth;
    p4 = p3 + ChangeWidth;
}

void SweepList::OnSwipeBegin(float x) {
    beforeMoveX = x;
}

void SweepList::OnSwipeMove(float x) {
    if (NumChildren() == 0) return;
    const float d = x - beforeMoveX;
    // A refused move leaves beforeMoveX alone: if 300 was the last accepted x and 340 is refused,
    // going back to 320 still counts as +20 and is refused too.
    if (GetChildAt(0)->X() > p2 && d > 0) return;
    if (GetChildAt(NumChildren() - 1)->X() < p3 && d < 0) return;
    MoveOffset += d;
    MoveItem();
    beforeMoveX = x;
}

void SweepList::OnSwipeEnd() {
    FixItemPos();
}

float SweepList::CalculateOffset(int index) const {
    const float b = index * ItemWidth + MoveOffset;
    // Left of p1 an item moves at MinSpeed, by default a fifth of the swipe: with p1 at 33.5, b of
    // -185 gives -3.5.
    if (b < p1) return p1 + b * MinSpeed;
    if (b > p4) return b * MinSpeed + p3;
    return b;
}

// Halfway between p1 and p2 the default scale is 0.95; between p3 and p4 it falls back at the same
// rate.
Vector2 SweepList::CaculateScale(float pos) const {
    float s = MinScale;
    if (pos < p1)
        s = MinScale;
    else if (pos <= p2)
        s = MinScale + (pos - p1) * (MaxScale - MinScale) / ChangeWidth;
    else if (pos < p3)
        s = MaxScale;
    else if (pos <= p4)
        s = MaxScale - (pos - p3) * (MaxScale - MinScale) / ChangeWidth;
    return {s, s};
}

void SweepList::MoveItem() {
    for (int i = 0; i < NumChildren(); ++i) {
        UiObject* c = GetChildAt(i);
        const float x = CalculateOffset(i);
        c->SetX(x);
        const Vector2 s = CaculateScale(x);
        c->SetScale(s.x, s.y);
    }
}

void SweepList::FixItemPos() {
    const int n = NumChildren();
    if (n <= 3) return;
    // k is the first child no more than half an item left of p2 and becomes the leftmost full-size
    // one; it stays 0 if none qualifies. It is found before the second loop, which overwrites the
    // x values it is read from.
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (GetChildAt(i)->X() >= p2 - ItemWidth * 0.5f) {
            k = i;
            break;
        }
    }
    for (int i = 0; i < n; ++i) {
        UiObject* c = GetChildAt(i);
        if (i < k) {
            c->SetScale(MinScale, MinScale);
            c->SetX(p1 - (k - i) * ItemWidth * MinScale * MinSpeed + 20);
        } else if (i <= k + 2) {
            c->SetScale(1, 1);
            c->SetX(p2 + (i - k) * ItemWidth);
        } else {
            c->SetScale(MinScale, MinScale);
            c->SetX(p4 + (i - k - 3) * ItemWidth * MinScale * MinSpeed + 20);
        }
    }
}

void SweepList::Refresh() {
    for (int i = 0; i < NumChildren(); ++i) {
        UiObject* c = GetChildAt(i);
        // The place follows the child's tag, not its index, so children with equal tags land on
        // the same spot.
        c->SetPosition(c->tag * ItemWidth + p2, 0);
    }
}

UiObject* SweepList::AddItemFromPool(const std::string& url) {
    UiObjectPtr o = GetFromPool(url);
    if (!o) return nullptr;
    o->SetPivot(0.5f, 0.5f);
    UiObject* added = AddChild(std::move(o));
    Refresh();
    return added;
}

UiObjectPtr SweepList::GetFromPool(const std::string& url) {
    return _pool ? _pool->GetObject(url) : nullptr;
}

void SweepList::ReturnToPool(UiObjectPtr obj) {
    if (_pool) _pool->ReturnObject(std::move(obj));
}

void SweepList::RemoveChildToPoolAt(int index) {
    if (UiObjectPtr o = RemoveChildAt(index)) ReturnToPool(std::move(o));
    Refresh();
}

void SweepList::RemoveChildToPool(UiObject* child) {
    if (UiObjectPtr o = RemoveChild(child)) ReturnToPool(std::move(o));
}

void SweepList::RemoveChildrenToPool(int beginIndex, int endIndex) {
    // A negative or too large end means the last child; in an empty row it becomes -1 and the loop
    // does not run.
    if (endIndex < 0 || endIndex >= NumChildren()) endIndex = NumChildren() - 1;
    // Each removal shifts the later children down, so the range 2 to 4 removes index 2 three
    // times.
    for (int i = beginIndex; i <= endIndex; ++i) RemoveChildToPoolAt(beginIndex);
}

void SweepList::Dispose() {
    if (_pool) _pool->Clear();
    if (gesture_) gesture_->Dispose();
    UiComponent::Dispose();
}

// --- ExList ---

std::shared_ptr<ExList> ExList::New() {
    auto l = std::make_shared<ExList>();
    l->ConstructFromXML();
    return l;
}

void ExList::ConstructFromXML() {
    items.clear();
    // Stays null when the child is missing or is not a loader; the methods that use it then skip
    // it.
    background = dynamic_cast<platform::ui::UiLoader*>(GetChild("background"));
    ItemCount = 0;
    ItemWidth = background ? background->Width() : 0;
    boundTop = boundBottom = boundLeft = boundRight = 0;
    RefreshBackgroud();
}

void ExList::SetBackground(const std::string& url) {
    if (background) background->SetUrl(url);
}

void ExList::SetWidth(float width) {
    ItemWidth = width;
    RefreshBackgroud();
}

void ExList::SetBound(float top, float bottom, float left, float right) {
    boundTop = top;
    boundBottom = bottom;
    boundLeft = left;
    boundRight = right;
    RefreshBackgroud();
}

void ExList::Insert(UiObjectPtr item) {
    if (!item) return;
    // With boundTop 10 and items 40 and 60 high, the next item goes to y 110.
    float y = boundTop;
    for (const auto& i : items) y += i->Height();
    AddChild(item);
    items.push_back(item);
    item->SetPosition(boundLeft, y);
    ItemCount += 1;
    RefreshBackgroud();
}

void ExList::Clear() {
    // Moved out first, so the list is already empty while the items are being disposed.
    auto all = std::move(items);
    items.clear();
    for (auto& i : all) {
        RemoveChild(i.get());
        i->Dispose();
    }
    ItemCount = 0;
    RefreshBackgroud();
}

void ExList::RefreshBackgroud() {
    if (!background) return;
    float h = boundTop + boundBottom;
    const int n = static_cast<int>(ItemCount);
    for (int i = 0; i < n && i < static_cast<int>(items.size()); ++i) h += items[i]->Height();
    background->SetSize(ItemWidth + boundLeft + boundRight, h);
}

void RegisterSweepListExtensions() {
    platform::ui::UiPackage::SetExtension("SweepList",
                                          [] { return std::make_shared<SweepList>(); });
    platform::ui::UiPackage::SetExtension("ExList", [] { return std::make_shared<ExList>(); });
}

}  // namespace corvanta
