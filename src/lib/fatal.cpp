#include "lib/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace bw {

void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::exit(fatal_exit_code);
}

}  // namespace bw
