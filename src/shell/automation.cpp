/*
 * Holds the automation flag in one process-wide variable that starts false.
 */
#include "shell/automation.h"

namespace bw {
namespace {

bool requested_flag = false;

}  // namespace

void set_automation_requested(bool requested) { requested_flag = requested; }

bool automation_requested() { return requested_flag; }

}  // namespace bw
