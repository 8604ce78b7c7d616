// The process-wide command dispatcher. Its two maps are guarded by one lock; commands and views
// are called after the lock is released, on the thread that sent the message, so a command or
// view may itself send messages.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/IController.h"

namespace corvanta {

class Controller : public IController {
  public:
    // Created on first use; safe to call from any thread.
    static IController* Instance();

    void RegisterCommand(const std::string& name, CommandType type) override;
    // A new view gets a list holding `names`; a known view gets each name appended that its list
    // does not hold yet. The controller does not keep the view alive: a view that has gone is
    // skipped and forgotten.
    void RegisterViewCommand(const std::shared_ptr<IView>& view,
                             const std::vector<std::string>& names) override;
    void ExecuteCommand(const MessagePtr& message) override;
    void RemoveCommand(const std::string& name) override;
    // Removes the names from a known view's list; the view stays known, even with an empty list.
    void RemoveViewCommand(const std::shared_ptr<IView>& view,
                           const std::vector<std::string>& names) override;
    bool HasCommand(const std::string& name) override;

    // The names a view listens to, in registration order; empty for an unknown view.
    std::vector<std::string> ViewCommands(const IView* view) const;
    bool HasView(const IView* view) const;

  protected:
    Controller();
    // Starts both maps empty.
    virtual void InitializeController();

  private:
    struct ViewEntry {
        const IView* key;  // identity only; never dereferenced
        std::weak_ptr<IView> view;
        std::vector<std::string> names;
    };
    // Call with m_syncRoot held.
    ViewEntry* FindView(const IView* view);
    const ViewEntry* FindView(const IView* view) const;
    void ForgetGoneViews();

    static std::atomic<Controller*> _instance;
    static std::mutex m_staticSyncRoot;

    mutable std::mutex m_syncRoot;
    std::unordered_map<std::string, CommandType> m_commandMap;
    // In registration order, which is the order views receive a message in.
    std::vector<ViewEntry> m_viewCmdMap;
};

}  // namespace corvanta
