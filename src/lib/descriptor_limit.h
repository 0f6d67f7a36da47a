#pragma once

namespace bw {

// Lifts the process's soft limit of open descriptors to its hard limit. Desktops often start
// programs at 1,024, and the web view, the toolkit and every waiting connection share them;
// running out ends the process wherever the toolkit next needs one. The limit found is kept for
// the programs the host starts.
void raise_descriptor_limit();

// Puts back the limit the process had before it raised it, in a program the host starts, which
// was not written for the raised one (a child's `select` overflows past 1,024, and every daemon
// it starts would inherit the limit too). Only a system call: safe between fork and exec.
void restore_start_descriptor_limit() noexcept;

}  // namespace bw
