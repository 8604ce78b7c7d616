// The host's facade singleton. Creating it registers the one-shot "StartUp" command; StartUp()
// runs that command (which creates every manager) and removes it again.
#pragma once

#include <atomic>
#include <mutex>

#include "core/Facade.h"

namespace corvanta {

class AppFacade : public Facade {
  public:
    // Created on first use; safe to call from any thread.
    static AppFacade& Instance();

    void StartUp();

  protected:
    // Fetches the controller, then registers "StartUp" with StartUpCommand.
    void InitFramework() override;

  private:
    AppFacade();

    static std::atomic<AppFacade*> _instance;
    static std::mutex _instanceLock;
};

}  // namespace corvanta
