// Two components of the UI widgets. SweepList is a horizontal carousel: the three items around
// the centre are full size, the others shrink and squeeze towards the edges; a swipe drags the
// row and, when it ends, the row snaps so that three items fill the centre. Its items come from
// a pool by resource URL. ExList stacks components vertically over a background loader that
// grows to wrap them. Packages bind them with "extension": "SweepList" / "ExList".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UiWidgets.h"

namespace corvanta {

class SweepList : public platform::ui::UiComponent {
  public:
    const char* TypeName() const override { return "SweepList"; }
    static std::shared_ptr<SweepList> New();

    float ItemWidth = 185;
    float MinScale = 0.9f;
    float MaxScale = 1;
    float MinSpeed = 0.2f;
    float ChangeWidth = 0;
    float MaxWidth = 0;
    float p1 = 0, p2 = 0, p3 = 0, p4 = 0;
    float MoveOffset = 0;
    float beforeMoveX = 0;

    void ConstructFromXML() override;

    // Swipe handlers (the gesture calls them with its stage x; tests may too).
    void OnSwipeBegin(float x);
    void OnSwipeMove(float x);
    void OnSwipeEnd();

    void MoveItem();
    float CalculateOffset(int index) const;
    platform::ui::Vector2 CaculateScale(float pos) const;
    void FixItemPos();
    void Refresh();

    platform::ui::UiObject* AddItemFromPool(const std::string& url);
    platform::ui::UiObjectPtr GetFromPool(const std::string& url);
    void ReturnToPool(platform::ui::UiObjectPtr obj);
    void RemoveChildToPoolAt(int index);
    void RemoveChildToPool(platform::ui::UiObject* child);
    void RemoveChildrenToPool(int beginIndex = 0, int endIndex = -1);
    platform::ui::UiObjectPool& itemPool() { return *_pool; }

    void Dispose() override;

  private:
    std::unique_ptr<platform::ui::UiObjectPool> _pool;
    std::unique_ptr<platform::ui::UiSwipeGesture> gesture_;
};

class ExList : public platform::ui::UiComponent {
  public:
    const char* TypeName() const override { return "ExList"; }
    static std::shared_ptr<ExList> New();

    platform::ui::UiLoader* background = nullptr;
    std::vector<platform::ui::UiObjectPtr> items;
    float ItemWidth = 0;
    float ItemCount = 0;
    float boundTop = 0, boundBottom = 0, boundLeft = 0, boundRight = 0;

    void ConstructFromXML() override;
    void SetBackground(const std::string& url);
    void SetWidth(float width);
    void SetBound(float top, float bottom, float left, float right);
    void Insert(platform::ui::UiObjectPtr item);
    void Clear();
    void RefreshBackgroud();
};

// Binds the two classes to the package extension names.
void RegisterSweepListExtensions();

}  // namespace corvanta
