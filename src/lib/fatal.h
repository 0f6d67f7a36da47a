#pragma once

#include <string_view>

namespace bw {

// Every fatal start-up failure ends the process with this code.
inline constexpr int fatal_exit_code = 101;

inline constexpr const char* context_thread_name = "build-generated-app-context-task";

// Writes `message` to standard error and ends the process with the fatal exit code.
[[noreturn]] void fatal(std::string_view message);

// Makes an exception that nothing catches, on any thread, a fatal error: its text goes to standard
// error and the process ends at once with the fatal exit code instead of aborting.
void install_fatal_terminate_handler();

}  // namespace bw
