#include <string_view>

#include "lib/run_host.h"
#include "platform/proxy_environment.h"
#include "shell/automation.h"

namespace {

int host_main() { return bw::run_host(); }

}  // namespace

int main(int argc, char** argv) {
    bw::platform::give_http_proxies_their_port();
    // The only argument the host knows; WebDriver passes it when it starts the program.
    bw::set_automation_requested(argc == 2 && std::string_view(argv[1]) == "--automation");
    return host_main();
}
