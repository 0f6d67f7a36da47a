/*
 * Tests the stored page background colour. parse_page_background accepts only a hash and six hex
 * digits, and format_page_background writes lower case. stored_page_background falls back to
 * dark_theme_background for anything but an exact colour in a regular file, without blocking on
 * odd entries. store_page_background replaces whatever holds the file's name instead of writing
 * through it. The page_background_save command runs through a RecordedCall, and its answer is
 * folded into one string, so each case compares with a single EXPECT_EQ.
 */
#include "lib/page_background.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "../facilities/recorded_call.h"
#include "../support/temp_folder.h"
#include "lib/page_background_command.h"

namespace bw {
namespace {

// Distinct from dark_theme_background, so a fallback to the dark start always shows as a mismatch.
constexpr PageBackground white{255, 255, 255};

// Reads raw bytes, so a line end or extra text shows in comparisons; a file that cannot be opened
// yields an empty string.
std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each rejected text differs from a valid one by one detail: a missing hash, a wrong length,
// surrounding whitespace, a non-hex digit, or a sign or 0x prefix that a lenient number parser
// would take. The embedded NUL is one a C-string parse would stop at.
TEST(PageBackground, AcceptsOnlyExactlyHashAndSixHexDigits) {
    const struct {
        std::string_view text;
        std::optional<PageBackground> colour;
    } cases[] = {
        {"#ffffff", white},
        {"#09090b", dark_theme_background},
        {"#A0b1C2", PageBackground{0xa0, 0xb1, 0xc2}},
        {"ffffff", std::nullopt},
        {"#fff", std::nullopt},
        {"#ffffff\n", std::nullopt},
        {" #ffffff", std::nullopt},
        {"#fffffff", std::nullopt},
        {"#fffffg", std::nullopt},
        {"#-fffff", std::nullopt},
        {"#+fffff", std::nullopt},
        {"#0x0fff", std::nullopt},
        {std::string_view("#fff\0ff", 7), std::nullopt},
        {"", std::nullopt},
        {"white", std::nullopt},
        {"rgb(255, 255, 255)", std::nullopt},
    };
    for (const auto& [text, colour] : cases) EXPECT_EQ(parse_page_background(text), colour) << text;
}

TEST(PageBackground, FormatsInLowerCaseAndReadsBackTheSame) {
    // 0x0b checks that each byte keeps its leading zero: a0, 0b and ff give #a00bff.
    const PageBackground colour{0xa0, 0x0b, 0xff};
    EXPECT_EQ(format_page_background(colour), "#a00bff");
    EXPECT_EQ(parse_page_background(format_page_background(colour)), colour);
}

// Only the exact seven characters count; a line end or text after a valid colour gives the same
// dark start as no file.
TEST(PageBackground, StartsDarkUnlessExactlyAColourIsStored) {
    const struct {
        const char* name;
        const char* content;  // nullptr: no file
        PageBackground start;
    } cases[] = {
        {"nothing stored", nullptr, dark_theme_background},
        {"white stored", "#ffffff", white},
        {"an empty file", "", dark_theme_background},
        {"a colour with a line end", "#ffffff\n", dark_theme_background},
        {"a colour with more after it", "#ffffff#000000", dark_theme_background},
        {"a colour name", "white", dark_theme_background},
    };
    for (const auto& [name, content, start] : cases) {
        // A fresh folder per case, so no case's file leaks into the next.
        const test::TempFolder folder;
        if (content != nullptr) folder.write(page_background_file_name, content);
        EXPECT_EQ(stored_page_background(folder.path()), start) << name;
    }
}

// None of these may hold up the start: each is read without waiting, and none gives a colour.
TEST(PageBackground, StartsDarkFromAnEntryThatIsNotARegularFile) {
    const test::TempFolder folder;
    const auto entry = folder / page_background_file_name;
    // A data folder that does not exist falls back too, instead of failing.
    EXPECT_EQ(stored_page_background(folder / "missing-folder"), dark_theme_background);

    std::filesystem::create_directory(entry);
    EXPECT_EQ(stored_page_background(folder.path()), dark_theme_background) << "a folder";
    std::filesystem::remove(entry);

    // Opening this FIFO for reading would block until a writer came, so the call returns only if
    // the entry is skipped or opened without waiting.
    ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
    EXPECT_EQ(stored_page_background(folder.path()), dark_theme_background) << "a FIFO without a writer";
    std::filesystem::remove(entry);

    // /dev/zero never ends, so a read that followed the link would never finish.
    std::filesystem::create_symlink("/dev/zero", entry);
    EXPECT_EQ(stored_page_background(folder.path()), dark_theme_background) << "a link to an endless device";
    std::filesystem::remove(entry);

    folder.write("elsewhere", "#ffffff");
    // A link to a valid colour still gives the dark start: the entry itself must be a regular
    // file.
    std::filesystem::create_symlink("elsewhere", entry);
    EXPECT_EQ(stored_page_background(folder.path()), dark_theme_background) << "a link to a colour";
}

TEST(PageBackground, StoresOverWhateverWasThere) {
    // Earlier contents both shorter and longer than a colour; the longer ones check that the file
    // is truncated, not overwritten in place.
    for (const char* before : {"#000000", "", "#ffffff and more", "garbage that is longer than a colour"}) {
        const test::TempFolder folder;
        folder.write(page_background_file_name, before);
        ASSERT_TRUE(store_page_background(folder.path(), white)) << before;
        // Exactly seven bytes with no line end, the only form stored_page_background accepts.
        EXPECT_EQ(file_text(folder / page_background_file_name), "#ffffff") << before;
        EXPECT_EQ(stored_page_background(folder.path()), white) << before;
    }
}

// Whatever holds the file's name (a rename can put anything there) is replaced whole; the colour
// goes nowhere else, and nothing outside the folder changes or appears.
TEST(PageBackground, ReplacesWhatHoldsItsNameAndWritesNothingThroughIt) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        // put plants one kind of entry under the colour's name; outside is the temporary root that
        // holds the victim file.
        std::function<void(const fs::path& entry, const fs::path& outside)> put;
    } cases[] = {
        // Four folders up from the data folder lies outside the home; from deeper in it, inside.
        {"a relative link that leads out of the home from here",
         [](const fs::path& entry, const fs::path&) { fs::create_symlink("../../../../victim", entry); }},
        {"a hard link to an outside file",
         [](const fs::path& entry, const fs::path& outside) { fs::create_hard_link(outside / "victim", entry); }},
        {"a link to an outside file",
         [](const fs::path& entry, const fs::path& outside) { fs::create_symlink(outside / "victim", entry); }},
        {"a link to an outside name that nothing holds yet",
         [](const fs::path& entry, const fs::path& outside) { fs::create_symlink(outside / "created", entry); }},
        {"a FIFO without a reader", [](const fs::path& entry, const fs::path&) { ::mkfifo(entry.c_str(), 0600); }},
    };
    for (const auto& [name, put] : cases) {
        SCOPED_TRACE(name);
        const test::TempFolder outside;
        outside.write("victim", "untouched");
        // The data folder sits four levels below outside, so ../../../../victim, resolved from the
        // entry's folder app, reaches outside/victim.
        fs::create_directories(outside / "home" / ".local" / "share" / "app");
        const auto folder = outside / "home" / ".local" / "share" / "app";
        const auto entry = folder / page_background_file_name;
        put(entry, outside.path());

        ASSERT_TRUE(store_page_background(folder, white));
        EXPECT_EQ(file_text(outside / "victim"), "untouched");
        // A dangling link must not be followed to create its target.
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "created")));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry)));
        // A count of one means the hard-linked name was replaced, not written through to the
        // victim.
        EXPECT_EQ(fs::hard_link_count(entry), 1U);
        EXPECT_EQ(file_text(entry), "#ffffff");
        // Only the colour file remains, so no temporary file is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

// A user who moved the data folder elsewhere and left a link in its place keeps the colour there.
TEST(PageBackground, FollowsALinkInPlaceOfTheFolder) {
    const test::TempFolder moved;
    moved.write(page_background_file_name, "#ffffff");
    const test::TempFolder home;
    // The data folder given is a link to another folder; reads and writes both land in the
    // linked-to folder, with 1, 2, 3 written as #010203.
    std::filesystem::create_directory_symlink(moved.path(), home / "app");

    EXPECT_EQ(stored_page_background(home / "app"), white);
    ASSERT_TRUE(store_page_background(home / "app", PageBackground{1, 2, 3}));
    EXPECT_EQ(file_text(moved / page_background_file_name), "#010203");
}

// The answer as one comparable line: "resolved <JSON>" or "rejected <text>".
std::string save(Json args, const std::optional<std::filesystem::path>& folder) {
    // json() and error() tell a resolved answer from a rejected one; an answer that is neither is
    // taken to be bytes.
    testing::RecordedCall recorded("page_background_save", std::move(args));
    page_background_save(recorded.call, folder);
    if (const Json* value = recorded.json()) return "resolved " + value->dump();
    if (const std::string* error = recorded.error()) return "rejected " + *error;
    return "resolved bytes";
}

TEST(PageBackgroundSave, StoresTheColourForTheNextStart) {
    const test::TempFolder folder;
    // Upper case is accepted, and a resolved save answers with JSON null.
    EXPECT_EQ(save({{"color", "#FFFFFF"}}, folder.path()), "resolved null");
    EXPECT_EQ(stored_page_background(folder.path()), white);
}

TEST(PageBackgroundSave, RefusesWhatIsNotAColourAndKeepsTheStoredOne) {
    const struct {
        Json args;
        std::string answer;
    } cases[] = {
        {Json::object(),
         "rejected invalid args `color` for command `page_background_save`: command page_background_save missing "
         "required key color"},
        {{{"color", 16777215}},
         "rejected invalid args `color` for command `page_background_save`: invalid type: integer `16777215`, "
         "expected a string"},
        {{{"color", "rgb(0, 0, 0)"}},
         "rejected invalid args `color` for command `page_background_save`: not a colour of the form #rrggbb"},
        {{{"color", "#000000\n"}},
         "rejected invalid args `color` for command `page_background_save`: not a colour of the form #rrggbb"},
    };
    for (const auto& [args, answer] : cases) {
        const test::TempFolder folder;
        // Each case starts from a stored white, so any write the refused call made would show.
        folder.write(page_background_file_name, "#ffffff");
        EXPECT_EQ(save(args, folder.path()), answer) << args;
        EXPECT_EQ(file_text(folder / page_background_file_name), "#ffffff") << args;
    }
}

TEST(PageBackgroundSave, FailsWithoutAFolderOrAWritableFile) {
    // With no known data folder, nothing is written and the call is rejected.
    EXPECT_EQ(save({{"color", "#ffffff"}}, std::nullopt),
              "rejected the local application-data folder is unknown");
    const test::TempFolder folder;
    // A folder under the file's name makes the write fail, and the system's error text reaches the
    // answer.
    std::filesystem::create_directory(folder / page_background_file_name);
    EXPECT_EQ(save({{"color", "#ffffff"}}, folder.path()),
              "rejected Failed to save the page background: Is a directory (os error 21)");
}

}  // namespace
}  // namespace bw
