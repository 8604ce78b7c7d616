// The host side of the publisher SDK integration: the channel identifiers the Android activity
// publishes, game events to the SDK and its results to the scripts. Registered as "SDKManager".
#pragma once

#include "core/Manager.h"

namespace corvanta {

class SDKManager : public Manager {
    CORVANTA_COMPONENT(SDKManager, Manager)
  public:
    // The channel number the activity published; 0 until known and off Android. AppConst
    // derives the release channel from it.
    static inline int currentChannel = 0;
};

}  // namespace corvanta
