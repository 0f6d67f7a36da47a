// Linked only into the test build of the host: BW_TEST_STARTUP_FAULT names one fault.
#include <cstdlib>
#include <string_view>

#include "lib/startup_faults.h"

namespace bw {

StartupFaults startup_faults() {
    StartupFaults faults;
    const char* value = std::getenv("BW_TEST_STARTUP_FAULT");
    const std::string_view name = value != nullptr ? value : "";
    faults.context_thread = name == "context-thread";
    faults.context_creation = name == "context-creation";
    faults.application_build = name == "application-build";
    faults.window_creation = name == "window-creation";
    faults.missing_main_window = name == "missing-main-window";
    return faults;
}

}  // namespace bw
