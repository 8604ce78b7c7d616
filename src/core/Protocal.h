// Event codes of the framework socket as the scripts see them: connection events, and any other
// code is the message id of a received message.
#pragma once

namespace corvanta {

struct Protocal {
    static constexpr int Connect = 101;
    static constexpr int Exception = 102;
    static constexpr int Disconnect = 103;
};

}  // namespace corvanta
