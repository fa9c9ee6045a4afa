// What a call raised, for tests that check the exact message.
#pragma once

#include "Exception.h"

#include <functional>
#include <string>

inline std::string raisedMessage(const std::function<void()> &f) {
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return "(nothing raised)";
}
