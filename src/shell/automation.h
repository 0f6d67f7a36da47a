#pragma once

namespace bw {

// Whether the host was started by a WebDriver session (the "--automation" argument). Only then
// does the web view accept remote control.
void set_automation_requested(bool requested);
bool automation_requested();

}  // namespace bw
