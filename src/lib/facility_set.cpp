/*
 * Registers each host facility on the shell builder in one chained expression, each call handing
 * back the builder for the next.
 */
#include "lib/facility_set.h"

#include "facilities/fs/fs_facility.h"
#include "facilities/http/http_facility.h"
#include "facilities/os/os_facility.h"
#include "facilities/process/process_facility.h"
#include "facilities/shell/shell_facility.h"
#include "facilities/updater/updater_facility.h"

namespace bw {

void register_host_facilities(ShellBuilder& builder) {
    // Reordering these calls changes the registration order that the header promises.
    builder.facility(make_http_facility())
        .facility(make_fs_facility())
        .facility(make_shell_facility())
        .facility(make_updater_facility())
        .facility(make_process_facility())
        .facility(make_os_facility());
}

}  // namespace bw
