/*
 * Tests the three OTA file commands, ota_file_exists, ota_read and ota_save, end to end against a
 * real folder A named ota inside a temporary application cache folder. Each command takes a path
 * that must lie below A. The fixture builds such paths with in_a and turns each answer into text
 * through describe, so cases compare with resolved or rejected. The tests cover refused paths,
 * symbolic links, FIFOs and folders inside A, reads that accept only valid UTF-8, and saves that
 * replace a file whole with exact bytes and its old mode. They also check that argument errors
 * come before any file access.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app_context/app_context.h"
#include "ota_test_support.h"
#include "ota_updater/ota_commands.h"

namespace bw::ota_updater {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;
using test_support::call_command;
using test_support::describe;
using test_support::file_bytes;
using test_support::rejected;
using test_support::resolved;
using test_support::write_file_bytes;

// An OTA cache folder A in a temporary application cache folder, and the three commands
// called end to end against it.
class OtaFileCommands : public ::testing::Test {
protected:
    // Members are initialised before the constructor body runs, so A is already set here; every
    // test starts from an empty A.
    OtaFileCommands() { fs::create_directories(A); }

    test_support::TempFolder temp;
    fs::path app_folder = temp.path() / "com.brindlewharf.invoices";
    fs::path A = app_folder / "ota";
    // The lookup is built from app_folder, so the commands resolve their folder as app_folder/ota,
    // the same folder this fixture creates.
    ApplicationCacheLookup lookup = test_support::lookup_of(app_folder);

    // The parts are joined with a plain slash rather than path's operator/, so .. parts or an
    // embedded NUL reach the command unchanged.
    std::string in_a(std::string_view name) const { return A.native() + "/" + std::string(name); }

    std::string exists(const std::string& path) {
        return describe(call_command(ota_file_exists, "ota_file_exists", Json{{"path", path}}, lookup));
    }
    std::string read(const std::string& path) {
        return describe(call_command(ota_read, "ota_read", Json{{"path", path}}, lookup));
    }
    std::string save(const std::string& path, const std::string& content) {
        return describe(call_command(ota_save, "ota_save", Json{{"path", path}, {"content", content}}, lookup));
    }
};

TEST_F(OtaFileCommands, ExistsAnswersWhetherTheEntryCanBeStatted) {
    write_file_bytes(A / "active.json", "{}");
    fs::create_directory(A / "sub");
    fs::create_symlink("active.json", A / "link.json");
    fs::create_symlink("gone.json", A / "dangling.json");

    EXPECT_EQ(exists(in_a("active.json")), resolved(true));
    // The .. part still lands inside A, so the path is accepted.
    EXPECT_EQ(exists(in_a("sub/../active.json")), resolved(true));
    EXPECT_EQ(exists(in_a("sub")), resolved(true));
    EXPECT_EQ(exists(in_a("link.json")), resolved(true));
    // A dangling link reads false, so existence is judged on the link's target, not on the link
    // itself.
    EXPECT_EQ(exists(in_a("dangling.json")), resolved(false));
    EXPECT_EQ(exists(in_a("missing.json")), resolved(false));
    // An embedded NUL cannot be passed to the system, and exists answers false for it instead of
    // rejecting.
    EXPECT_EQ(exists(in_a("active.json\0.txt"s)), resolved(false));

    fs::remove(A / "active.json");
    EXPECT_EQ(exists(in_a("active.json")), resolved(false));
}

// What else may lie in the folder, put there by something other than these commands (a file
// facility rename can move a whole folder in): no link takes a command out of the folder, and
// nothing but a regular file is read or written, without waiting on it.
TEST_F(OtaFileCommands, LinksStayInsideAndOnlyRegularFilesAreReadOrWritten) {
    // A second temporary folder outside A holds the files that no command may reach.
    const test_support::TempFolder outside;
    const auto secret = outside.write("secret.txt", "secret");
    write_file_bytes(A / "active.json", "{}");
    fs::create_directories(A / "sub");
    write_file_bytes(A / "sub" / "app.js", "run()");
    fs::create_directories(A / "moved-in");
    fs::create_symlink(secret, A / "moved-in" / "absolute.json");
    // The target is made relative to moved-in, so this link climbs out through .. parts instead of
    // naming the full path.
    fs::create_symlink(secret.lexically_relative(A / "moved-in"), A / "moved-in" / "relative.json");
    fs::create_symlink(outside / "new.json", A / "dangling-out.json");
    fs::create_directory_symlink(outside.path(), A / "outside-folder");
    fs::create_symlink("active.json", A / "inside.json");
    fs::create_symlink("../active.json", A / "sub" / "up.json");
    fs::create_directory_symlink("sub", A / "sub-link");
    fs::create_symlink(A / "active.json", A / "absolute-inside.json");
    // A FIFO opened for reading would block until a writer came; the case below expects a refusal
    // instead of a wait.
    ASSERT_EQ(::mkfifo((A / "fifo.json").c_str(), 0600), 0);

    const std::string out_of_folder = "a link leads out of the OTA cache folder";
    struct Case {
        const char* name;
        bool exists;
        std::string read;   // the answer, or the text after "Failed to read: "
        std::string saved;  // empty: saved; else the text after "Failed to save: "
    };
    // An empty text marks a case whose read and save both succeed.
    const std::string ok;
    const Case cases[] = {
        {"moved-in/absolute.json", false, out_of_folder, out_of_folder},
        {"moved-in/relative.json", false, out_of_folder, out_of_folder},
        {"dangling-out.json", false, out_of_folder, out_of_folder},
        {"outside-folder/secret.txt", false, out_of_folder, out_of_folder},
        // A link is followed while it stays below the folder; an absolute one is never judged.
        {"inside.json", true, "{}", ok},
        {"sub/up.json", true, "{}", ok},
        {"sub-link/app.js", true, "run()", ok},
        {"absolute-inside.json", false, out_of_folder, out_of_folder},
        // A FIFO exists, like any entry, but nobody is left waiting for its other end.
        {"fifo.json", true, "not a regular file", "not a regular file"},
        {"sub", true, "Is a directory (os error 21)", "Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten for every case, because a save in an earlier case replaces active.json through
        // the links that lead to it.
        write_file_bytes(A / "active.json", "{}");
        EXPECT_EQ(exists(in_a(c.name)), resolved(c.exists));
        // A case counts as readable exactly when its saved text is empty; then read answers c.read
        // and save answers null.
        const bool readable = c.saved.empty();
        EXPECT_EQ(read(in_a(c.name)), readable ? resolved(c.read) : rejected("Failed to read: " + c.read));
        EXPECT_EQ(save(in_a(c.name), "{\"x\":1}"), readable ? resolved(nullptr) : rejected("Failed to save: " + c.saved));
    }
    // After every case the outside file is unchanged and no new file appeared outside. The save
    // through sub-link replaced sub/app.js, and the FIFO is still a FIFO rather than a regular
    // file.
    EXPECT_EQ(file_bytes(secret), "secret");
    EXPECT_FALSE(fs::exists(outside / "new.json"));
    EXPECT_EQ(file_bytes(A / "sub" / "app.js"), "{\"x\":1}");
    EXPECT_EQ(fs::status(A / "fifo.json").type(), fs::file_type::fifo);
}

TEST_F(OtaFileCommands, AFolderRenamedInPlaceOfTheOtaFolderAsALinkIsNotEntered) {
    const test_support::TempFolder outside;
    const auto secret = outside.write("active.json", "secret");
    fs::remove(A);
    // A is swapped for a link to the outside folder. Exists answers false, and read and save fail
    // with ENOTDIR as though A were not a folder, so the outside file is never reached.
    fs::create_directory_symlink(outside.path(), A);

    const std::string not_a_folder = "Not a directory (os error 20)";
    EXPECT_EQ(exists(in_a("active.json")), resolved(false));
    EXPECT_EQ(read(in_a("active.json")), rejected("Failed to read: " + not_a_folder));
    EXPECT_EQ(save(in_a("active.json"), "{}"), rejected("Failed to save: " + not_a_folder));
    EXPECT_EQ(file_bytes(secret), "secret");
}

TEST_F(OtaFileCommands, RefusedPathsRejectAndTouchNothing) {
    // A sibling that exists, so that a wrongly accepted path would show on disk.
    fs::create_directories(app_folder / "ota2");
    // Refused are the empty path, A itself with or without a slash, a path that climbs out through
    // .., and a sibling whose name starts with A's name; the last one shows the check works on
    // whole path parts, not on a text prefix.
    const std::string refused[] = {"", A.native(), A.native() + "/", in_a("../x"), (app_folder / "ota2" / "x").native()};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        const std::string refusal = rejected("path is outside the OTA cache folder: " + path);
        EXPECT_EQ(exists(path), refusal);
        EXPECT_EQ(read(path), refusal);
        EXPECT_EQ(save(path, "{}"), refusal);
    }
    // Neither file exists afterwards, so a refused save wrote nothing anywhere.
    EXPECT_FALSE(fs::exists(app_folder / "x"));
    EXPECT_FALSE(fs::exists(app_folder / "ota2" / "x"));

    // With no known cache folder every path is refused, and the message says that the folder is
    // unknown rather than that the path is outside it.
    EXPECT_EQ(describe(call_command(ota_read, "ota_read", Json{{"path", in_a("active.json")}},
                                    test_support::lookup_of(std::nullopt))),
              rejected("path refused, the OTA cache folder is unknown: " + in_a("active.json")));
}

TEST_F(OtaFileCommands, ReadAnswersValidUtf8ExactlyAndRefusesAnythingElse) {
    // Every invalid case gets this one message, whatever byte is at fault.
    const std::string invalid = rejected("Failed to read: stream did not contain valid UTF-8");
    struct Case {
        const char* name;
        std::string bytes;
        std::string answer;
    };
    // Valid text comes back byte for byte, with NUL, CR LF and a byte-order mark kept. Truncated
    // sequences and encoded surrogates count as invalid along with stray bytes.
    const Case cases[] = {
        {"empty file is the empty text", "", resolved("")},
        {"byte-order mark stays", "\xEF\xBB\xBF{}", resolved("\xEF\xBB\xBF{}")},
        {"CR LF, NUL and trailing space unchanged", "a\r\n\0b \n"s, resolved("a\r\n\0b \n"s)},
        {"non-ASCII text", "caf\xC3\xA9 \xE2\x82\xAC", resolved("caf\xC3\xA9 \xE2\x82\xAC")},
        {"lone FF", "{\xFF}", invalid},
        {"Latin-1 byte before a letter", "caf\xE9s", invalid},
        {"sequence cut off at the end", "abc\xE2\x82", invalid},
        {"encoded surrogate", "\xED\xA0\x80", invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file_bytes(A / "file.js", c.bytes);
        EXPECT_EQ(read(in_a("file.js")), c.answer);
    }
}

TEST_F(OtaFileCommands, ReadFailuresCarryTheSystemText) {
    fs::create_directory(A / "sub");
    EXPECT_EQ(read(in_a("missing.json")), rejected("Failed to read: No such file or directory (os error 2)"));
    // A missing parent folder gives the same ENOENT text as a missing file.
    EXPECT_EQ(read(in_a("nowhere/active.json")), rejected("Failed to read: No such file or directory (os error 2)"));
    EXPECT_EQ(read(in_a("sub")), rejected("Failed to read: Is a directory (os error 21)"));
    // The NUL check comes before any system call and has its own message.
    EXPECT_EQ(read(in_a("active.json\0.txt"s)), rejected("Failed to read: path contains a NUL character"));
}

TEST_F(OtaFileCommands, SaveWritesExactlyTheContentBytes) {
    struct Case {
        const char* name;
        std::string before;  // empty: no file yet
        std::string content;
    };
    const Case cases[] = {
        {"cleared record is two bytes", "", "{}"},
        {"empty content creates an empty file", "", ""},
        {"empty content empties an existing file", "{\"version\":\"1.16.0\"}", ""},
        {"shorter content leaves no old tail", "{\"version\":\"1.16.0\",\"attempts\":2}", "{}"},
        {"non-ASCII as UTF-8 bytes", "", "caf\xC3\xA9"},
        {"NUL character as a zero byte", "", "a\0b"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed first, so each case starts from its stated before, where an empty
        // before means no file.
        fs::remove(A / "active.json");
        if (!c.before.empty()) write_file_bytes(A / "active.json", c.before);
        EXPECT_EQ(save(in_a("active.json"), c.content), resolved(nullptr));
        // The file's bytes must equal the content exactly, so a longer old file leaves no tail.
        EXPECT_EQ(file_bytes(A / "active.json"), c.content);
    }
}

// The file is replaced whole, never written in place: another name of the same file, even one
// outside the folder, keeps the old bytes. The new file keeps the old one's permissions.
TEST_F(OtaFileCommands, SaveReplacesTheFileKeepingItsModeAndNoOtherName) {
    write_file_bytes(A / "active.json", "old");
    fs::permissions(A / "active.json", fs::perms::owner_read | fs::perms::owner_write);
    // The hard link outside A shares the file's inode; had save written in place, this name would
    // show the new bytes.
    fs::create_hard_link(A / "active.json", app_folder / "other-name.json");

    EXPECT_EQ(save(in_a("active.json"), "{}"), resolved(nullptr));

    EXPECT_EQ(file_bytes(A / "active.json"), "{}");
    // The owner-only mode set above carries over to the file that replaces it.
    EXPECT_EQ(fs::status(A / "active.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(file_bytes(app_folder / "other-name.json"), "old");
    // A holds exactly one entry afterwards, so no temporary file from the replacement is left
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(A), fs::directory_iterator()), 1);
}

TEST_F(OtaFileCommands, SaveFailuresCarryTheSystemTextAndCreateNothing) {
    fs::create_directory(A / "sub");
    EXPECT_EQ(save(in_a("nowhere/active.json"), "{}"), rejected("Failed to save: No such file or directory (os error 2)"));
    // A failed save creates no missing parent folders.
    EXPECT_FALSE(fs::exists(A / "nowhere"));
    EXPECT_EQ(save(in_a("sub"), "{}"), rejected("Failed to save: Is a directory (os error 21)"));
    EXPECT_EQ(save(in_a("active.json\0.txt"s), "{}"), rejected("Failed to save: path contains a NUL character"));
    // A path rejected for its NUL leaves no file behind under the cut-off name either.
    EXPECT_FALSE(fs::exists(A / "active.json"));
}

TEST_F(OtaFileCommands, SavedTextReadsBackUnchanged) {
    std::string bundle;
    // Builds a bundle of just over 3 MiB with CR LF endings and a multibyte character on every
    // line, so a large script must survive the round trip.
    for (int line = 0; bundle.size() < 3 * 1024 * 1024; ++line) {
        bundle += "console.log(\"line " + std::to_string(line) + " \xE2\x82\xAC\");\r\n";
    }
    const std::string texts[] = {"", "{}", "\xEF\xBB\xBF{\"file\":\"app-1.16.0.js\"}", bundle};
    for (const std::string& text : texts) {
        // The trace uses the size, since the bundle is too large to print.
        SCOPED_TRACE(text.size());
        ASSERT_EQ(save(in_a("app-1.16.0.js"), text), resolved(nullptr));
        // sub does not exist in this test, so the .. is resolved within the path before the file
        // is opened, and the read finds the file just saved.
        EXPECT_EQ(read(in_a("sub/../app-1.16.0.js")), resolved(text));
    }
}

// Arguments are read before anything else, in the command's order, through the host's own
// entry points; none of these calls gets as far as the file system.
TEST(OtaFileCommandArguments, BadArgumentsRejectWithTheChannelText) {
    // A default context is enough, since every case must fail on its arguments before any folder
    // matters.
    const AppContext app{};
    using Command = test_support::AppCommand;
    struct Case {
        Command command;
        const char* name;
        ipc::Payload payload;
        std::string text;
    };
    // Each message names the argument and then the cause; a JSON array counts as missing the key,
    // and a bytes payload has its own text. /etc/passwd with missing or bad content shows that
    // content is checked before the path is judged.
    const Case cases[] = {
        {ota_read, "ota_read", Json::object(),
         "invalid args `path` for command `ota_read`: command ota_read missing required key path"},
        {ota_read, "ota_read", Json{{"path", 5}},
         "invalid args `path` for command `ota_read`: invalid type: integer `5`, expected a string"},
        {ota_read, "ota_read", Json{{"path", nullptr}},
         "invalid args `path` for command `ota_read`: invalid type: null, expected a string"},
        {ota_read, "ota_read", Json::array({"/x"}),
         "invalid args `path` for command `ota_read`: command ota_read missing required key path"},
        {ota_read, "ota_read", Bytes{1, 2},
         "invalid args `path` for command `ota_read`: command ota_read expected a value for key path but the "
         "IPC call used a bytes payload"},
        {ota_file_exists, "ota_file_exists", Json{{"Path", "/x"}},
         "invalid args `path` for command `ota_file_exists`: command ota_file_exists missing required key path"},
        {ota_file_exists, "ota_file_exists", Json{{"path", true}},
         "invalid args `path` for command `ota_file_exists`: invalid type: boolean `true`, expected a string"},
        {ota_save, "ota_save", Json::object(),
         "invalid args `path` for command `ota_save`: command ota_save missing required key path"},
        {ota_save, "ota_save", Json{{"path", "/etc/passwd"}},
         "invalid args `content` for command `ota_save`: command ota_save missing required key content"},
        {ota_save, "ota_save", Json{{"path", "/etc/passwd"}, {"content", Json::object()}},
         "invalid args `content` for command `ota_save`: invalid type: map, expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(call_command(c.command, c.name, c.payload, app)), rejected(c.text));
    }
}

TEST_F(OtaFileCommands, SaveWithBadContentLeavesTheFileAlone) {
    write_file_bytes(A / "active.json", "{\"attempts\":1}");
    // Content of the wrong type is rejected before the file is opened, so the existing record
    // survives.
    EXPECT_EQ(describe(call_command(ota_save, "ota_save", Json{{"path", in_a("active.json")}, {"content", 5}}, lookup)),
              rejected("invalid args `content` for command `ota_save`: invalid type: integer `5`, expected a string"));
    EXPECT_EQ(file_bytes(A / "active.json"), "{\"attempts\":1}");
}

TEST(OtaFileCommandHost, PathOutsideTheHostsFolderIsRefused) {
    const AppContext app{};
    // With the host's default context, /etc/passwd lies outside the folder and gets the outside
    // refusal, not the unknown-folder text.
    EXPECT_EQ(describe(call_command(ota_file_exists, "ota_file_exists", Json{{"path", "/etc/passwd"}}, app)),
              rejected("path is outside the OTA cache folder: /etc/passwd"));
}

}  // namespace
}  // namespace bw::ota_updater
