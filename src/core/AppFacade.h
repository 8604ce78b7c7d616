// The host's facade singleton. Creating it registers the one-shot "StartUp" command that the
// host's composition installed; StartUp() runs that command (which creates every manager) and
// removes it again.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "core/Facade.h"

namespace corvanta {

class AppFacade : public Facade {
  public:
    // Created on first use; safe to call from any thread.
    static AppFacade& Instance();

    void StartUp();
    // Whether the host has started up in this process (it does so once).
    bool StartedUp() const { return startedUp_; }

    // The command "StartUp" runs: it knows every manager, so the composition above the host's
    // floors installs it, before or after the facade is first used.
    static void SetStartUpCommand(CommandType command);

  protected:
    // Fetches the controller, then registers "StartUp" with the installed command.
    void InitFramework() override;

  private:
    AppFacade();

    static std::atomic<AppFacade*> _instance;
    static std::mutex _instanceLock;
    static inline std::optional<CommandType> startUpCommand_;
    bool startedUp_ = false;
};

}  // namespace corvanta
