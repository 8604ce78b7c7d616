/*
 * Hands control to the facade's StartUp from the first-frame hook.
 */
#include "core/Main.h"

#include "core/AppFacade.h"

namespace corvanta {

void Main::OnStart() {
    AppFacade::Instance().StartUp();
}

}  // namespace corvanta
