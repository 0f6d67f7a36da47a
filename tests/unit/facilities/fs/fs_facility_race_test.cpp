// The page swaps two of its folders with renames while it calls the other operations on a path
// through one of them; one of the two leads outside the scope, through a link to an outside
// folder or a link inside it to an outside file. Whatever the interleaving, no operation may
// read, list, report, create or move anything out there, nor move such a link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <set>
#include <thread>
#include <vector>

#include "../recorded_call.h"
#include "../../support/temp_folder.h"
#include "app_context/app_context.h"
#include "facilities/fs/fs_facility.h"

namespace bw {
namespace {

namespace stdfs = std::filesystem;

// Bounds of the race: whichever comes first.
constexpr auto race_time = std::chrono::seconds(3);
constexpr int max_calls = 40'000;
constexpr int callers = 3;

class FsFacilityRace : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = stdfs::canonical(inside.path()).string();
        context.grants.facility_scopes["fs"].allowed = {{{"path", root}}, {{"path", root + "/**"}}};
        ASSERT_TRUE(facility->initialise(context));

        // inside/q/shared is a folder of its own; inside/projects/shared leads outside.
        stdfs::create_directories(inside / "q" / "shared");
        stdfs::create_directories(inside / "projects");
        inside.write("q/shared/report.pdf", "inside");
        outside.write("report.pdf", "outside");
        outside.write("outside-only.pdf", "outside");
        stdfs::create_directory_symlink(outside.path(), inside / "projects" / "shared");
        struct stat status {};
        ASSERT_EQ(::stat((outside / "report.pdf").c_str(), &status), 0);
        outside_report = status.st_ino;
    }

    testing::RecordedCall run(std::string_view operation, Json args) {
        testing::RecordedCall recorded("fs." + std::string(operation), std::move(args));
        EXPECT_TRUE(facility->handle(operation, recorded.call)) << operation;
        recorded.answer();
        return recorded;
    }

    // One call on a path through "q": whether its answer came from outside, or else whether the
    // scope refused it (which shows that q was the other folder at that moment). What it would
    // have made or moved outside is found afterwards, in the outside folder.
    enum class Outcome { InScope, Refused, Escaped };
    Outcome call(int round) {
        const std::string shared = (inside / "q" / "shared").string();
        const auto answered = [](testing::RecordedCall& recorded, bool from_outside) {
            const std::string* error = recorded.error();
            if (error != nullptr && error->starts_with("forbidden path: ")) return Outcome::Refused;
            return from_outside ? Outcome::Escaped : Outcome::InScope;
        };
        const Bytes outside_bytes = {'o', 'u', 't', 's', 'i', 'd', 'e'};
        switch (round % 7) {
            case 0: {
                auto read = run("read_file", {{"path", shared + "/report.pdf"}});
                return answered(read, read.bytes() != nullptr && *read.bytes() == outside_bytes);
            }
            case 1: {
                auto listed = run("read_dir", {{"path", shared}});
                bool from_outside = false;
                for (const Json& entry : listed.json() != nullptr ? *listed.json() : Json::array()) {
                    from_outside = from_outside || entry.at("name") == "outside-only.pdf";
                }
                return answered(listed, from_outside);
            }
            case 2: {
                auto status = run("stat", {{"path", shared + "/report.pdf"}});
                return answered(status, status.json() != nullptr && status.json()->at("ino") == outside_report);
            }
            case 3: {
                auto found = run("exists", {{"path", shared + "/outside-only.pdf"}});
                return answered(found, found.json() != nullptr && *found.json() == true);
            }
            case 4: {
                auto made = run("mkdir", {{"path", shared + "/made-" + std::to_string(round)}});
                return answered(made, false);
            }
            case 5: {
                auto taken = run("rename", {{"oldPath", shared + "/outside-only.pdf"},
                                            {"newPath", (inside / ("taken-" + std::to_string(round))).string()}});
                return answered(taken, false);
            }
            default: {
                const std::string name = "put-" + std::to_string(round);
                inside.write(name, "inside");
                auto put = run("rename", {{"oldPath", (inside / name).string()}, {"newPath", shared + "/" + name}});
                return answered(put, false);
            }
        }
    }

    // Runs `call_once` from `callers` threads, each with rounds of its own, while the page's own
    // renames swap q and projects over and over, until race_time has passed or max_calls were
    // made; answers how many calls were made.
    int race(const std::function<void(int round)>& call_once) {
        const std::string q = (inside / "q").string();
        const std::string projects = (inside / "projects").string();
        const std::string parked = (inside / "parked").string();
        const auto deadline = std::chrono::steady_clock::now() + race_time;
        std::atomic<int> calls = 0;
        const auto racing = [&] { return calls.load() < max_calls && std::chrono::steady_clock::now() < deadline; };

        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            while (racing()) {
                run("rename", {{"oldPath", q}, {"newPath", parked}});
                run("rename", {{"oldPath", projects}, {"newPath", q}});
                run("rename", {{"oldPath", parked}, {"newPath", projects}});
                calls += 3;
            }
        });
        for (int caller = 0; caller < callers; ++caller) {
            threads.emplace_back([&, caller] {
                for (int round = caller; racing(); round += callers) {
                    call_once(round);
                    ++calls;
                }
            });
        }
        for (auto& thread : threads) thread.join();
        return calls.load();
    }

    test::TempFolder inside;
    test::TempFolder outside;
    ino_t outside_report = 0;
    AppContext context{};
    std::unique_ptr<Facility> facility = make_fs_facility();
};

TEST_F(FsFacilityRace, SwappingFoldersWhileTheyAreUsedLeadsNothingOutOfTheScope) {
    std::atomic<int> escapes = 0;
    std::atomic<int> refusals = 0;
    const int calls = race([&](int round) {
        const Outcome outcome = call(round);
        if (outcome == Outcome::Escaped) ++escapes;
        if (outcome == Outcome::Refused) ++refusals;
    });

    std::set<std::string> outside_now;
    for (const auto& entry : stdfs::directory_iterator(outside.path())) outside_now.insert(entry.path().filename());
    const std::set<std::string> outside_before = {"report.pdf", "outside-only.pdf"};
    std::size_t changed_outside = 0;
    for (const auto& name : outside_before) changed_outside += outside_now.count(name) == 0 ? 1 : 0;
    for (const auto& name : outside_now) changed_outside += outside_before.count(name) == 0 ? 1 : 0;
    std::cout << "[ race ] " << calls << " calls, " << refusals.load() << " refused, " << escapes.load()
              << " answered from outside, " << changed_outside << " entries made or moved outside\n";
    EXPECT_EQ(escapes.load(), 0);
    EXPECT_EQ(outside_now, outside_before);
    // The swaps did interleave with the calls: some found q leading outside and were refused.
    EXPECT_GT(refusals.load(), 0);
}

// The page renames a link out of q/shared while it swaps q with a folder whose "shared" holds that
// link, which leads outside. Judged by name, the link's path names nothing at some moments, so
// only a judgement of the entry that is moved keeps the link where it is.
TEST_F(FsFacilityRace, SwappingTheFolderThatHoldsALinkNeverMovesTheLink) {
    stdfs::remove_all(inside / "projects" / "shared");
    stdfs::create_directories(inside / "projects" / "shared");
    stdfs::create_symlink(outside / "report.pdf", inside / "projects" / "shared" / "report-link.pdf");

    const std::string link = (inside / "q" / "shared" / "report-link.pdf").string();
    std::atomic<int> refusals = 0;
    const int calls = race([&](int round) {
        const auto landing = inside / ("landed-" + std::to_string(round));
        auto moved = run("rename", {{"oldPath", link}, {"newPath", landing.string()}});
        if (moved.error() != nullptr && moved.error()->starts_with("forbidden path: ")) ++refusals;
    });

    std::vector<std::string> landed;
    for (const auto& entry : stdfs::directory_iterator(inside.path())) {
        if (entry.path().filename().string().starts_with("landed-")) landed.push_back(entry.path().filename());
    }
    std::cout << "[ race ] " << calls << " calls, " << refusals.load() << " refused, " << landed.size()
              << " links moved\n";
    EXPECT_EQ(landed, std::vector<std::string>{});
    EXPECT_GT(refusals.load(), 0);
}

}  // namespace
}  // namespace bw
