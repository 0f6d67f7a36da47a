#pragma once

namespace bw {

// Faults that only the test build of the host can switch on, so that every fatal start-up path
// can be reached by a test. The product links an implementation in which all are off.
struct StartupFaults {
    bool context_thread = false;       // the context creation thread cannot be created
    bool context_creation = false;     // building the context fails on its thread
    bool application_build = false;    // a facility's settings cannot be read
    bool window_creation = false;      // a window of the context cannot be created
    bool missing_main_window = false;  // the context defines no window "main"
};

StartupFaults startup_faults();

}  // namespace bw
