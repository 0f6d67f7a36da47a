// Peak memory of one large OTA download: a 500 MB body from a loopback server stored in a
// temporary OTA cache folder. Prints the process's peak resident size before and after the call,
// beside the target that the download's memory does not follow the size of the body.
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>

#include "ipc/command_call.h"
#include "loopback_server.h"
#include "ota_updater/ota_commands.h"

namespace {

using namespace bw;
namespace fs = std::filesystem;

// 500,000,000 bytes in 1,048,576-byte pieces makes 476 full writes (499,122,176 bytes) and one
// last write of 877,824 bytes; the body never sits in memory whole.
constexpr std::uint64_t body_size = 500ull * 1000 * 1000;
constexpr std::size_t piece_size = 1 << 20;
// What the download may add to the peak beyond its buffers: a small part of the body.
constexpr double target_growth_mb = 64;

// ru_maxrss is the process's high-water mark in kilobytes on Linux, so dividing by 1024 gives the
// figure printed as MB. It never falls, so a difference of two readings shows only growth above
// the earlier peak.
double peak_rss_mb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must sit in a writable
        // buffer; path_ then takes the name it chose.
        std::string pattern = (fs::temp_directory_path() / "bw-bench-ota-XXXXXX").native();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = pattern;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    // Errors are ignored so that removing the folder and its contents cannot throw from a
    // destructor.
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

int main() {
    const std::string piece(piece_size, 'x');
    // The handler ignores the request and writes the head with the exact Content-Length and
    // Connection: close, then the body piece by piece from the one shared buffer.
    testing::LoopbackServer server([&](const testing::ServedRequest&, testing::ServedConnection& connection) {
        connection.write(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", body_size));
        for (std::uint64_t sent = 0; sent < body_size; sent += piece.size()) {
            const auto size = std::min<std::uint64_t>(piece.size(), body_size - sent);
            // A failed write, such as one after the client has closed, ends the answer early.
            if (!connection.write(std::string_view(piece).substr(0, size))) return;
        }
    });
    const TemporaryFolder temp;
    const fs::path cache = temp.path() / "com.brindlewharf.invoices";
    fs::create_directories(cache / "ota");
    // ota_download receives a lookup that always yields the temporary cache folder.
    const ota_updater::ApplicationCacheLookup lookup = [cache] { return std::optional(cache); };

    // Taken after the server and its 1 MiB piece exist, so neither counts as growth.
    const double before = peak_rss_mb();
    // The promise is shared through a pointer so the copyable reply can set it; answer.get()
    // blocks until the reply arrives.
    auto answered = std::make_shared<std::promise<ipc::Answer>>();
    auto answer = answered->get_future();
    ipc::CommandCall call;
    call.name = "ota_download";
    call.payload = Json{{"url", server.url("/app.js")}, {"destPath", (cache / "ota" / "app-9.0.0.js").native()}};
    call.reply = ipc::Reply([answered](ipc::Answer given) { answered->set_value(std::move(given)); });
    const auto started = std::chrono::steady_clock::now();
    ota_updater::ota_download(call, lookup);
    const ipc::Answer outcome = answer.get();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    server.wait_until_idle();

    // A failed download exits with 1 and prints no memory figures.
    if (const auto* error = std::get_if<ipc::ErrorText>(&outcome)) {
        fmt::print("ota_download failed: {}\n", error->text);
        return 1;
    }
    const auto stored = fs::file_size(cache / "ota" / "app-9.0.0.js");
    const double after = peak_rss_mb();
    const double growth = after - before;
    fmt::print("ota_download of {} MB from loopback: {:.1f} s, {:.0f} MB/s, {} bytes stored\n", body_size / 1000000,
               seconds, static_cast<double>(body_size) / 1e6 / seconds, stored);
    fmt::print("peak RSS before the call {:.1f} MB, after {:.1f} MB, growth {:.1f} MB (target at most {:.0f} MB: {})\n",
               before, after, growth, target_growth_mb, growth <= target_growth_mb ? "met" : "missed");
    return 0;
}
