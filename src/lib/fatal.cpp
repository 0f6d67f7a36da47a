#include "lib/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace bw {

void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::exit(fatal_exit_code);
}

void install_fatal_terminate_handler() {
    std::set_terminate([] {
        // Nothing here allocates: the exception may be the allocator's own.
        const char* what = "terminate called without an active exception";
        const char* kind = "";
        if (const std::exception_ptr current = std::current_exception()) {
            kind = "uncaught exception: ";
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& error) {
                what = error.what();
            } catch (...) {
                what = "an exception of an unknown type";
            }
        }
        std::fprintf(stderr, "fatal error: %s%s\n", kind, what);
        std::fflush(stderr);
        // Other threads may still be running: no exit handlers, no destructors of statics.
        std::_Exit(fatal_exit_code);
    });
}

}  // namespace bw
