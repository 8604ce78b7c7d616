// What background work hands back to the main logic: a notice name and its parameter.
#pragma once

#include <any>
#include <string>
#include <utility>

namespace corvanta {

struct NotiData {
    std::string evName;
    std::any evParam;

    NotiData() = default;
    explicit NotiData(std::string name, std::any param = {})
        : evName(std::move(name)), evParam(std::move(param)) {}
};

}  // namespace corvanta
