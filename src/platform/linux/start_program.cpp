#include "platform/start_program.h"

#include <glib.h>

#include "platform/linux/started_program_setup.h"

namespace bw::platform {

Result<void> start_program(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    g_autoptr(GError) error = nullptr;
    // Without a place for its id, GLib starts the program through a short-lived middle child, so it
    // is never left a zombie of the host.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_FILE_AND_ARGV_ZERO, prepare_started_program, nullptr,
                       nullptr, &error)) {
        return fail(error->message);
    }
    return success();
}

}  // namespace bw::platform
