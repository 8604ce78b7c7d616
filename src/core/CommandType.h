// A creatable command type: a name for diagnostics and a factory that makes one fresh instance
// per message. A type that is not an ICommand can be registered too; its instances are created
// and then ignored, as nothing can execute them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "core/AnyText.h"
#include "core/ICommand.h"

namespace corvanta {

struct CommandType {
    std::string name;
    // Answers the new instance as an ICommand, or null when the type is not one.
    std::function<std::shared_ptr<ICommand>()> create;

    explicit operator bool() const { return static_cast<bool>(create); }

    template <class T>
    static CommandType Of() {
        CommandType type;
        type.name = TypeDisplayName(typeid(T));
        type.create = []() -> std::shared_ptr<ICommand> {
            auto instance = std::make_shared<T>();
            if constexpr (std::is_base_of_v<ICommand, T>) {
                return instance;
            } else {
                return nullptr;
            }
        };
        return type;
    }
};

}  // namespace corvanta
