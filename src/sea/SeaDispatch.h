// The sea's reports to the scripts go through the map's touch dispatcher (found by
// Util::GetTouchDispacher); a sea without one tells nobody.
#pragma once

#include <string>

namespace corvanta::sea {

// A ship stopped at a cell where the NPC `npcId` stops it.
void ReportStopNpc(const std::string& npcId);
// A tap on the sea NPC `npcId`.
void ReportSeaNpc(const std::string& npcId, bool hasOpen);

}  // namespace corvanta::sea
