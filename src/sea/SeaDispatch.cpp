/*
 * Passes two sea events on to the touch dispatcher, looked up afresh for each report, so no
 * pointer to it is held between calls.
 */
#include "sea/SeaDispatch.h"

#include "scripting/Util.h"
#include "touch/LuaTouchDispatcher.h"

namespace corvanta::sea {
namespace {

LuaTouchDispatcher* Dispatcher() {
    return dynamic_cast<LuaTouchDispatcher*>(Util::GetTouchDispacher());
}

}  // namespace

void ReportStopNpc(const std::string& npcId) {
    if (LuaTouchDispatcher* d = Dispatcher()) d->dispaterStopNpc(npcId);
}

void ReportSeaNpc(const std::string& npcId, bool hasOpen) {
    if (LuaTouchDispatcher* d = Dispatcher()) d->dispaterOnSeaNpc(npcId, hasOpen);
}

}  // namespace corvanta::sea
