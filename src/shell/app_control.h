#pragma once

namespace bw {

// Ends the window shell's event loop from any thread; the process then exits with `code`.
void exit_application(int code);

}  // namespace bw
