#include "facilities/fs/fs_facility.h"

#include <gtest/gtest.h>

#include "../recorded_call.h"
#include "../../support/temp_folder.h"
#include "app_context/app_context.h"

namespace bw {
namespace {

namespace stdfs = std::filesystem;

// The facility with a folder scope of one temporary folder and everything below it, granted the
// way the context grants the user's folders: as the file facility's own scope row.
class FsFacility : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = stdfs::canonical(inside.path()).string();
        context.grants.facility_scopes["fs"].allowed = {{{"path", root}}, {{"path", root + "/**"}}};
        ASSERT_TRUE(facility->initialise(context));
    }

    // Runs one operation and waits for its answer.
    testing::RecordedCall run(std::string_view operation, Json args) {
        testing::RecordedCall recorded("fs." + std::string(operation), std::move(args));
        EXPECT_TRUE(facility->handle(operation, recorded.call)) << operation;
        recorded.answer();
        return recorded;
    }

    std::string refusal(std::string_view operation, Json args) {
        auto recorded = run(operation, std::move(args));
        return recorded.error() != nullptr ? *recorded.error() : "answered " + recorded.json()->dump();
    }

    test::TempFolder inside;
    test::TempFolder outside;
    AppContext context{};
    std::unique_ptr<Facility> facility = make_fs_facility();
};

TEST_F(FsFacility, AnswersEachOperationInsideTheScope) {
    const auto inbox = (inside / "inbox").string();
    const auto month = (inside / "processed" / "2025" / "03").string();
    const auto scan = inbox + "/scan.pdf";
    const auto moved = month + "/northfield-INV-1.pdf";

    EXPECT_EQ(*run("mkdir", {{"path", inbox}}).json(), nullptr);
    inside.write("inbox/scan.pdf", "%PDF-1.7");
    EXPECT_EQ(*run("read_dir", {{"path", inbox}}).json(),
              (Json{{{"name", "scan.pdf"}, {"isFile", true}, {"isDirectory", false}, {"isSymlink", false}}}));
    EXPECT_EQ(run("stat", {{"path", scan}}).json()->at("size"), 8);
    EXPECT_EQ(*run("read_file", {{"path", scan}}).bytes(), (Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '7'}));
    EXPECT_EQ(*run("exists", {{"path", moved}}).json(), false);
    EXPECT_EQ(*run("mkdir", {{"path", month}, {"options", {{"recursive", true}}}}).json(), nullptr);
    EXPECT_EQ(*run("mkdir", {{"path", month}, {"options", {{"recursive", true}}}}).json(), nullptr);
    EXPECT_EQ(*run("rename", {{"oldPath", scan}, {"newPath", moved}}).json(), nullptr);
    EXPECT_EQ(*run("exists", {{"path", moved}}).json(), true);
    EXPECT_EQ(*run("exists", {{"path", scan}}).json(), false);
}

TEST_F(FsFacility, PassesOnTheSystemsFailureText) {
    const auto missing = (inside / "missing").string();
    EXPECT_EQ(refusal("read_dir", {{"path", missing}}), "No such file or directory (os error 2)");
    EXPECT_EQ(refusal("mkdir", {{"path", inside.path().string()}}), "File exists (os error 17)");
}

TEST_F(FsFacility, RefusesPathsOutsideTheScopeBeforeTouchingThem) {
    const auto kept = outside.write("kept.pdf", "x").string();
    const auto made_outside = (outside / "made").string();
    const auto scan = inside.write("scan.pdf", "x").string();
    stdfs::create_symlink(outside.path(), inside / "door");
    const auto through_link = (inside / "door" / "kept.pdf").string();
    // A link outside that leads back in: where it leads is in scope, the link itself is not.
    const auto way_back = (outside / "way-back").string();
    stdfs::create_symlink(scan, way_back);
    const auto climbing = (inside / ".." / outside.path().filename()).string() + "/kept.pdf";

    const std::string outside_folder = outside.path().string();
    // Each operation, the arguments, and the path it refuses.
    const std::tuple<std::string_view, Json, std::string> cases[] = {
        {"read_dir", {{"path", outside_folder}}, outside_folder},
        {"read_dir", {{"path", "/"}}, "/"},
        {"stat", {{"path", through_link}}, through_link},
        {"read_file", {{"path", climbing}}, climbing},
        {"read_file", {{"path", "/etc/passwd"}}, "/etc/passwd"},
        {"exists", {{"path", kept}}, kept},
        {"mkdir", {{"path", made_outside}, {"options", {{"recursive", true}}}}, made_outside},
        {"rename", {{"oldPath", kept}, {"newPath", (inside / "taken.pdf").string()}}, kept},
        {"rename", {{"oldPath", scan}, {"newPath", made_outside}}, made_outside},
        {"rename", {{"oldPath", way_back}, {"newPath", (inside / "taken.pdf").string()}}, way_back},
        {"rename", {{"oldPath", scan}, {"newPath", way_back}}, way_back},
    };
    for (const auto& [operation, args, path] : cases) {
        EXPECT_EQ(refusal(operation, args), "forbidden path: " + path) << operation << " " << args;
    }
    EXPECT_FALSE(stdfs::exists(made_outside));
    EXPECT_TRUE(stdfs::exists(kept));
    EXPECT_TRUE(stdfs::exists(scan));
    EXPECT_TRUE(stdfs::is_symlink(way_back));
}

TEST_F(FsFacility, WorksOnTheLinkNamedAndNotOnItsTarget) {
    const auto target = inside.write("target.pdf", "%PDF").string();
    stdfs::create_directories(inside / "inbox");
    stdfs::create_directories(inside / "done");
    stdfs::create_symlink("../target.pdf", inside / "inbox" / "link.pdf");
    stdfs::create_directory_symlink("inbox", inside / "inbox-link");
    const auto link = (inside / "inbox" / "link.pdf").string();
    const auto moved = (inside / "done" / "link.pdf").string();

    // Reading through the link reaches the target, which the scope admitted.
    EXPECT_EQ(*run("read_file", {{"path", link}}).bytes(), (Bytes{'%', 'P', 'D', 'F'}));
    EXPECT_EQ(run("stat", {{"path", link}}).json()->at("size"), 4);
    EXPECT_EQ(*run("read_dir", {{"path", (inside / "inbox-link").string()}}).json(),
              (Json{{{"name", "link.pdf"}, {"isFile", false}, {"isDirectory", false}, {"isSymlink", true}}}));
    // A link to a folder not yet made is a name already taken, not a way to make that folder.
    stdfs::create_directory_symlink("later", inside / "later-link");
    EXPECT_EQ(refusal("mkdir", {{"path", (inside / "later-link").string()}}), "File exists (os error 17)");
    EXPECT_FALSE(stdfs::exists(inside / "later"));

    EXPECT_EQ(*run("rename", {{"oldPath", link}, {"newPath", moved}}).json(), nullptr);
    EXPECT_TRUE(stdfs::is_symlink(moved));
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(link)));
    EXPECT_EQ(stdfs::read_symlink(moved), "../target.pdf");
    EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(target)));
}

// A relative target means something else in another folder: each link is judged from where it
// would land, as the system would follow it there. Every link here leads inside where it starts.
TEST_F(FsFacility, MovesALinkOnlyWhereItsTargetStaysInTheScope) {
    stdfs::create_directories(inside / "a" / "b" / "c");
    stdfs::create_directories(inside / "s1" / "s2");
    inside.write("x.pdf", "inside");
    // In a, "here" leads to a itself: from a, "here/../../x.pdf" climbs out of the scope, though by
    // name it stays inside.
    stdfs::create_directory_symlink(".", inside / "a" / "here");
    struct Case {
        const char* target;
        const char* landing;  // below `inside`
        bool moved;
    };
    const Case cases[] = {
        {"../../x.pdf", "a/b/moved.pdf", true},
        {"../../x.pdf", "a/moved.pdf", false},
        {"../x.pdf", "a/moved.pdf", true},
        {"../x.pdf", "moved.pdf", false},
        {"x.pdf", "moved.pdf", true},
        {"b/c", "a/moved", true},
        {"not-yet.pdf", "a/moved.pdf", true},
        {"../../not-yet.pdf", "a/moved.pdf", false},
        {"here/../../x.pdf", "a/moved.pdf", false},
    };
    const auto link = inside / "s1" / "s2" / "link";
    for (const auto& [target, landing, moved] : cases) {
        SCOPED_TRACE(std::string(target) + " into " + landing);
        stdfs::create_symlink(target, link);
        const auto to = inside / landing;
        const std::string answer = refusal("rename", {{"oldPath", link.string()}, {"newPath", to.string()}});
        EXPECT_EQ(answer, moved ? "answered null" : "forbidden path: " + link.string());
        EXPECT_EQ(stdfs::is_symlink(stdfs::symlink_status(to)), moved);
        EXPECT_NE(stdfs::is_symlink(stdfs::symlink_status(link)), moved);
        stdfs::remove(moved ? to : link);
    }
}

TEST_F(FsFacility, RefusesEverythingWhenNoScopeIsGranted) {
    const AppContext without_grants{};
    auto ungranted = make_fs_facility();
    ASSERT_TRUE(ungranted->initialise(without_grants));
    testing::RecordedCall recorded("fs.exists", {{"path", inside.path().string()}});
    ASSERT_TRUE(ungranted->handle("exists", recorded.call));
    ASSERT_NE(recorded.error(), nullptr);
    EXPECT_EQ(*recorded.error(), "forbidden path: " + inside.path().string());
}

TEST_F(FsFacility, RefusesUndecodableArguments) {
    const std::string folder = inside.path().string();
    const std::tuple<std::string_view, Json, std::string> cases[] = {
        {"read_dir", Json::object(),
         "invalid args `path` for command `fs.read_dir`: command fs.read_dir missing required "
         "key path"},
        {"stat",
         {{"path", 5}},
         "invalid args `path` for command `fs.stat`: invalid type: integer `5`, expected a string"},
        {"rename",
         {{"oldPath", folder}},
         "invalid args `newPath` for command `fs.rename`: command fs.rename missing required "
         "key newPath"},
        {"mkdir",
         {{"path", folder + "/x"}, {"options", true}},
         "invalid args `options` for command `fs.mkdir`: invalid type: boolean `true`, expected a "
         "map"},
    };
    for (const auto& [operation, args, text] : cases) EXPECT_EQ(refusal(operation, args), text) << operation;

    testing::RecordedCall raw("fs.read_file", Json::object());
    raw.call.payload = Bytes{1, 2, 3};
    ASSERT_TRUE(facility->handle("read_file", raw.call));
    ASSERT_NE(raw.error(), nullptr);
    EXPECT_EQ(*raw.error(),
              "invalid args `path` for command `fs.read_file`: command fs.read_file "
              "expected a value for key path but the IPC call used a bytes payload");
}

TEST_F(FsFacility, LeavesTheOperationsThatNothingCallsUnknown) {
    for (const char* operation :
         {"read_text_file", "read_text_file_lines", "read_text_file_lines_next", "open", "create", "read",
          "seek", "truncate", "ftruncate", "write", "fstat", "lstat", "watch", "unwatch", "copy_file",
          "remove", "write_file", "write_text_file"}) {
        testing::RecordedCall recorded(std::string("fs.") + operation,
                                       {{"path", inside.path().string()}});
        EXPECT_FALSE(facility->handle(operation, recorded.call)) << operation;
        EXPECT_FALSE(recorded.answered_now()) << operation;
    }
}

}  // namespace
}  // namespace bw
