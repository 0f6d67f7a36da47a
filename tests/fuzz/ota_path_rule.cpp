// The OTA path rule, given any text and one of a few current folders: what it accepts lies
// strictly below the OTA cache folder, split into that folder and plain names below it, and the
// accepted path passes the rule again unchanged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ota_updater/ota_path_rule.h"

namespace {

namespace fs = std::filesystem;

const std::string folder = "/home/user/.cache/com.brindlewharf.invoices/ota";
const std::array<std::string, 4> current_folders = {"/", folder, folder + "/sub", "/home/user"};

bool plain_names(std::string_view beneath) {
    if (beneath.empty() || beneath.front() == '/') return false;
    if (beneath.ends_with('/')) beneath.remove_suffix(1);
    std::size_t start = 0;
    while (start <= beneath.size()) {
        const std::size_t end = std::min(beneath.find('/', start), beneath.size());
        const std::string_view name = beneath.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const fs::path current = current_folders[data[0] % current_folders.size()];
    const std::string_view candidate(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto accepted = bw::ota_updater::apply_ota_path_rule(candidate, fs::path(folder), current);
    if (!accepted) return 0;
    if (accepted->folder.native() != folder || !plain_names(accepted->beneath.native())) std::abort();

    const std::string whole = (accepted->folder / accepted->beneath).native();
    const auto again = bw::ota_updater::apply_ota_path_rule(whole, fs::path(folder), current);
    if (!again || again->folder != accepted->folder || again->beneath != accepted->beneath) std::abort();
    return 0;
}
