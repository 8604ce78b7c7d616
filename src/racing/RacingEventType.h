// The racing event codes: the integer the scripts receive first in "DispaterRacingEvent".
// Negative codes belong to the script-hook switches of the track manager, the others to what
// happens in the race.
#pragma once

namespace corvanta {

enum class RacingEventType {
    update = -8,  // offered to the scripts; the host never sends it
    handleAI = -7,
    triggerEnterExFunc = -6,
    collisionEnterExFunc = -5,
    fixUpdateExFunc = -4,
    triggerEnter = -3,
    collisionEnter = -2,
    fixedUpdate = -1,
    sudu = 0,       // speed
    huohua = 1,     // sparks
    zhuangji = 2,   // ran into a car ahead
    licheng = 3,    // distance
    xueLiang = 4,   // hit points lost
    jieshu = 5,     // the end: a crash or the finish
    jiazai = 6,     // the road's height, for loading what lies ahead
    zhuanghui = 7,  // wrecked
    jiansu = 8,     // slowed down by a collision
    daoju = 9,      // an item
    yidong = 10,    // sideways drag
    xuetiao = 11,   // hit points taken by the fire
};

}  // namespace corvanta
