/*
 * Turns every start-up fault off: the default-constructed set holds none.
 */
#include "lib/startup_faults.h"

namespace bw {

StartupFaults startup_faults() { return {}; }

}  // namespace bw
