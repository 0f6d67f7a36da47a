#pragma once

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "core/escaped_for_log.h"

namespace bw::gtk {

// GLib and WebKit call our code from C, which no exception can cross: one that escaped would end
// the program. Every callback runs its work through this, so that a fault costs only the call it
// belongs to: what escapes reaches `on_failure` as a text, the call's rejection.
template <typename Work, typename OnFailure>
void guard_callback(Work&& work, OnFailure&& on_failure) noexcept {
    std::string text;
    try {
        std::forward<Work>(work)();
        return;
    } catch (const std::exception& error) {
        text = std::string("the call failed: ") + error.what();
    } catch (...) {
        text = "the call failed: unknown error";
    }
    try {
        std::forward<OnFailure>(on_failure)(std::move(text));
    } catch (...) {
        std::fputs("[host] a callback failed, and so did reporting it\n", stderr);
    }
}

// The failure handler of callbacks that answer no call.
// The text may carry what a page or a server sent, so it is escaped to stay on its one line.
inline void log_callback_failure(const std::string& text) {
    const std::string line = "[host] " + escaped_for_log(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace bw::gtk
