#pragma once

namespace bw {

// Lifts the process's soft limit of open descriptors to its hard limit. Desktops often start
// programs at 1,024, and the web view, the toolkit and every waiting connection share them;
// running out ends the process wherever the toolkit next needs one.
void raise_descriptor_limit();

}  // namespace bw
