// The host's task lanes under three loads: quick-lane tasks that only compute (70 of 200 ms of
// processor time, 100 of 50 ms), a burst of waiting tasks and the address space its extra
// workers hold once it is over, and file commands on a healthy folder behind 200 reads stalled
// on another mount. The stall is made inside `open`: this program's own `open` holds every call
// on a path in the stalled folder until the stall ends, as an unreachable share does, so the
// reads go through the file facility unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_context/app_context.h"
#include "facilities/fs/fs_facility.h"
#include "lib/dispatch_native_command.h"
#include "lib/file_task_key.h"
#include "lib/task_runtime.h"
#include "lib/thread_activity.h"
#include "recorded_call.h"

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The stalled folder, and the calls held in it until the stall ends.
struct Stall {
    // The mutex guards every field. over starts true, so no open call is held until stalled_mount
    // sets folder and clears over; held counts the open calls waiting at that moment.
    std::mutex mutex;
    std::condition_variable changed;
    std::string folder;
    bool over = true;
    int held = 0;
};

// The Stall is made once on first use and is never deleted, so it stays usable for open calls made
// at any point until the process ends.
Stall& stall() {
    static Stall* const made = new Stall;
    return *made;
}

// folder ends in "/", so a sibling whose name only begins with the stalled folder's name is not
// held.
bool in_stalled_folder(const char* path) {
    Stall& state = stall();
    std::lock_guard lock(state.mutex);
    return !state.over && std::string_view(path).starts_with(state.folder);
}

}  // namespace

// Defined in the program with C linkage, this open is found before the C library's for calls by
// that name, so the file facility's opens pass through it.
extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    // The mode argument exists only with O_CREAT or O_TMPFILE. O_TMPFILE shares bits with
    // O_DIRECTORY, so the whole mask must match.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    // The lock is released between the check and the wait; the wait's predicate covers a stall
    // that ends in between.
    if (in_stalled_folder(path)) {
        Stall& state = stall();
        std::unique_lock lock(state.mutex);
        // The count rises and waiters are notified before the wait, so a reader of held sees each
        // call that is stuck.
        ++state.held;
        state.changed.notify_all();
        state.changed.wait(lock, [&] { return state.over; });
        --state.held;
    }
    using Open = int (*)(const char*, int, ...);
    // RTLD_NEXT finds the next open in lookup order, the C library's; it is resolved once and
    // kept.
    static const auto system_open = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
    return system_open(path, flags, mode);
}

namespace {

using namespace bw;

// /proc/self/task has one entry per thread of the process.
std::size_t process_threads() {
    const stdfs::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// A figure of /proc/self/status ("VmSize", "VmRSS") in MiB.
double status_mib(std::string_view field) {
    // A line reads, for example, "VmSize:   123456 kB". stod skips the spaces and stops at " kB",
    // so 123456 / 1024 gives about 120.6 MiB. A field that is absent gives 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line[field.size()] == ':') {
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
        }
    }
    return 0;
}

// Workers past a lane's bound stay for 10 s without work; each case starts after they have gone.
void let_extra_workers_end() { std::this_thread::sleep_for(12s); }

double ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Which threads ran the tasks, and how many ran at once.
class Tally {
public:
    // most_ tracks the largest number of tasks running at once.
    void begin() {
        std::lock_guard lock(mutex_);
        threads_.insert(std::this_thread::get_id());
        most_ = std::max(most_, ++running_);
    }
    void end() {
        std::lock_guard lock(mutex_);
        --running_;
        ++done_;
        changed_.notify_all();
    }
    // Waits for `count` tasks, sampling the process's threads meanwhile; returns the most seen.
    std::size_t wait_for(int count) {
        std::size_t peak = 0;
        std::unique_lock lock(mutex_);
        // The lock is dropped while reading /proc so that tasks can still call begin and end. The
        // wait wakes at least every 2 ms, and that is how often the thread count is sampled.
        while (done_ < count) {
            lock.unlock();
            peak = std::max(peak, process_threads());
            lock.lock();
            changed_.wait_for(lock, 2ms, [&] { return done_ >= count; });
        }
        return peak;
    }
    std::size_t threads() {
        std::lock_guard lock(mutex_);
        return threads_.size();
    }
    int most() {
        std::lock_guard lock(mutex_);
        return most_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::thread::id> threads_;
    int running_ = 0;
    int most_ = 0;
    int done_ = 0;
};

// Each task spins until its own thread has used `each` of processor time, so it costs that much
// CPU however it is scheduled. For example, 70 tasks of 200 ms make 14 s of processor time; the
// wall time shows how many ran at once.
void computing(int tasks, std::chrono::milliseconds each) {
    Tally tally;
    const std::size_t threads_before = process_threads();
    const auto start = Clock::now();
    for (int i = 0; i < tasks; ++i) {
        spawn_task(TaskLane::quick, [&tally, each] {
            tally.begin();
            const ThreadActivity self = ThreadActivity::of_this_thread();
            const auto until = self.processor_time() + each;
            while (self.processor_time() < until) {
            }
            tally.end();
        });
    }
    const std::size_t peak = tally.wait_for(tasks);
    fmt::print("computing, {} x {} ms of processor time on the quick lane: {} threads ran them, at most {} at once, "
               "process threads {} -> peak {}, wall {:.0f} ms (lane bound {})\n",
               tasks, each.count(), tally.threads(), tally.most(), threads_before, peak, ms(Clock::now() - start),
               lane_worker_bound(TaskLane::quick));
}

// Sleeping tasks take threads but no processor time. VmSize read before, at the end of the burst
// and 12 s later shows the address space that extra workers hold and then give back.
void waiting_burst() {
    constexpr int tasks = 128;
    Tally tally;
    const double before = status_mib("VmSize");
    const double resident_before = status_mib("VmRSS");
    for (int i = 0; i < tasks; ++i) {
        spawn_task(TaskLane::remote, [&tally] {
            tally.begin();
            std::this_thread::sleep_for(200ms);
            tally.end();
        });
    }
    const std::size_t peak = tally.wait_for(tasks);
    const double at_end = status_mib("VmSize");
    const double resident_at_end = status_mib("VmRSS");
    // The last figures and the thread count are read in the print, after the extra workers have
    // had time to end.
    let_extra_workers_end();
    fmt::print("waiting, {} x 200 ms asleep on the remote lane: {} threads ran them, process threads peak {}; address "
               "space {:.0f} MiB before, {:.0f} MiB at the end of the burst, {:.0f} MiB 12 s later with {} threads "
               "(resident {:.0f}, {:.0f}, {:.0f} MiB)\n",
               tasks, tally.threads(), peak, before, at_end, status_mib("VmSize"), process_threads(), resident_before,
               resident_at_end, status_mib("VmRSS"));
}

// How long one call takes to answer, or nullopt past `patience`.
std::optional<Clock::duration> answer_time(testing::RecordedCall& recorded, Clock::time_point sent,
                                           Clock::duration patience) {
    // Polls every 50 us; nullopt once `patience` has passed since `sent`.
    while (!recorded.answered_now()) {
        if (Clock::now() - sent > patience) return std::nullopt;
        std::this_thread::sleep_for(50us);
    }
    return Clock::now() - sent;
}

void stalled_mount() {
    // Both names carry the pid. The stalled folder lies in /dev/shm so that it can sit on a
    // different mount from the healthy one.
    const stdfs::path healthy = stdfs::canonical(stdfs::temp_directory_path()) / fmt::format("bw-bench-{}", ::getpid());
    const stdfs::path stalled = stdfs::path("/dev/shm") / fmt::format("bw-bench-{}", ::getpid());
    stdfs::create_directories(healthy / "cache" / "com.example.bench" / "ota");
    stdfs::create_directories(stalled);
    struct stat healthy_status {};
    struct stat stalled_status {};
    ::stat(healthy.c_str(), &healthy_status);
    ::stat(stalled.c_str(), &stalled_status);
    // The case needs the two folders on different devices, as st_dev shows; when they share one,
    // it is skipped.
    if (healthy_status.st_dev == stalled_status.st_dev) {
        fmt::print("stalled mount: skipped, {} and {} lie on one mount\n", healthy.string(), stalled.string());
        return;
    }
    ::setenv("HOME", healthy.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (healthy / "cache").c_str(), 1);
    // The data folder, which holds the OTA cache folder.
    const stdfs::path ota_file = healthy / "cache" / "com.example.bench" / "ota" / "active.json";
    // active.json holds "{}", so ota_read has a file to read.
    std::ofstream(ota_file) << "{}";

    static AppContext context;
    context.config.identifier = "com.example.bench";
    // The facility may reach both folders and everything under them.
    context.grants.facility_scopes["fs"].allowed = {{{"path", healthy.string()}},
                                                    {{"path", healthy.string() + "/**"}},
                                                    {{"path", stalled.string()}},
                                                    {{"path", stalled.string() + "/**"}}};
    const auto files = make_fs_facility();
    if (!files->initialise(context)) throw std::runtime_error("the file facility did not start");

    {
        // The stall starts before any read is sent, so every read's open is held.
        std::lock_guard lock(stall().mutex);
        stall().folder = stalled.string() + "/";
        stall().over = false;
    }
    constexpr int stalled_reads = 200;
    std::vector<std::unique_ptr<testing::RecordedCall>> reads;
    for (int i = 0; i < stalled_reads; ++i) {
        // Each RecordedCall stays in `reads` until it is answered after the stall ends.
        reads.push_back(std::make_unique<testing::RecordedCall>(
            "fs.read_file", Json{{"path", (stalled / fmt::format("scan-{}.pdf", i)).string()}}));
        files->handle("read_file", reads.back()->call);
    }
    // Time for a lane that grows while its workers wait to reach its cap.
    std::this_thread::sleep_for(3s);
    int held = 0;
    {
        // held is read under the mutex because the held open calls change it.
        std::lock_guard lock(stall().mutex);
        held = stall().held;
    }
    fmt::print("stalled mount: {} fs.read_file calls on {}, {} of them held in open after 3 s\n", stalled_reads,
               stalled.string(), held);

    constexpr auto patience = 5s;
    std::vector<std::pair<const char*, std::unique_ptr<testing::RecordedCall>>> unanswered;
    // Sends 20 calls one at a time. The first call with no answer within 5 s stops the series and
    // is kept, so it can be answered once the stall ends. Of the 20 sorted times, times[10] is the
    // upper middle.
    const auto measure = [&](const char* name, auto send) {
        std::vector<double> times;
        int refused = 0;
        for (int i = 0; i < 20; ++i) {
            const auto sent = Clock::now();
            auto recorded = send();
            const auto took = answer_time(*recorded, sent, patience);
            if (!took) {
                fmt::print("  {} on the healthy folder: no answer within {} s\n", name, patience.count());
                unanswered.emplace_back(name, std::move(recorded));
                return;
            }
            times.push_back(ms(*took));
            // A call answered with an error counts as refused, but its time still counts.
            if (recorded->error() != nullptr) ++refused;
        }
        std::sort(times.begin(), times.end());
        fmt::print("  {} on the healthy folder: median {:.2f} ms, slowest {:.2f} ms of 20 ({} refused)\n", name,
                   times[10], times.back(), refused);
    };
    measure("fs.exists", [&] {
        auto recorded = std::make_unique<testing::RecordedCall>("fs.exists", Json{{"path", healthy.string()}});
        files->handle("exists", recorded->call);
        return recorded;
    });
    measure("ota_read", [&] {
        auto recorded = std::make_unique<testing::RecordedCall>("ota_read", Json{{"path", ota_file.string()}});
        dispatch_native_command(recorded->call, context);
        return recorded;
    });

    const auto ended = Clock::now();
    {
        std::lock_guard lock(stall().mutex);
        stall().over = true;
    }
    // Notified after the mutex is released, waking every open held in the stalled folder.
    stall().changed.notify_all();
    for (auto& [name, recorded] : unanswered) {
        recorded->answer();
        fmt::print("  {} answered {:.0f} ms after the stall ended\n", name, ms(Clock::now() - ended));
    }
    for (auto& read : reads) read->answer();
    fmt::print("  all {} stalled reads answered {:.0f} ms after the stall ended\n", stalled_reads,
               ms(Clock::now() - ended));
    // Both folders are removed only after every held read has been answered.
    stdfs::remove_all(healthy);
    stdfs::remove_all(stalled);
}

}  // namespace

// What keying a file command by its mount costs the caller's thread (the main thread, for the
// page's commands): the mount table is read and searched for each.
void mount_lookup() {
    ipc::CommandCall call;
    call.payload = Json{{"path", (stdfs::temp_directory_path() / "inbox" / "scan.pdf").string()}};
    constexpr int lookups = 2000;
    TaskKey key = 0;
    const auto start = Clock::now();
    // The keys are summed and printed, so the result of each lookup is used.
    for (int i = 0; i < lookups; ++i) key += file_task_key(call);
    std::ifstream table("/proc/self/mountinfo");
    // The table has one line per mount.
    const auto mounts = std::count(std::istreambuf_iterator<char>(table), {}, '\n');
    fmt::print("mount lookup: {:.1f} us per file command ({} mounts in the table, key {})\n",
               ms(Clock::now() - start) * 1000 / lookups, mounts, key / lookups);
}

// The runs are in a fixed order; waiting_burst already waits for its extra workers, so nothing
// needs to come between the later cases.
int main() {
    computing(70, 200ms);
    let_extra_workers_end();
    computing(100, 50ms);
    let_extra_workers_end();
    waiting_burst();
    stalled_mount();
    mount_lookup();
}
