#include "lib/page_background.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../facilities/recorded_call.h"
#include "../support/temp_folder.h"
#include "lib/page_background_command.h"

namespace bw {
namespace {

constexpr PageBackground white{255, 255, 255};

std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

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
    const PageBackground colour{0xa0, 0x0b, 0xff};
    EXPECT_EQ(format_page_background(colour), "#a00bff");
    EXPECT_EQ(parse_page_background(format_page_background(colour)), colour);
}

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
        const test::TempFolder folder;
        if (content != nullptr) folder.write(page_background_file_name, content);
        EXPECT_EQ(stored_page_background(folder.path()), start) << name;
    }
}

// None of these may hold up the start: each is read without waiting, and none gives a colour.
TEST(PageBackground, StartsDarkFromAnEntryThatIsNotARegularFile) {
    const test::TempFolder folder;
    const auto entry = folder / page_background_file_name;
    EXPECT_EQ(stored_page_background(folder / "missing-folder"), dark_theme_background);

    std::filesystem::create_directory(entry);
    EXPECT_EQ(stored_page_background(folder.path()), dark_theme_background) << "a folder";
    std::filesystem::remove(entry);

    ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
    EXPECT_EQ(stored_page_background(folder.path()), dark_theme_background) << "a FIFO without a writer";
    std::filesystem::remove(entry);

    std::filesystem::create_symlink("/dev/zero", entry);
    EXPECT_EQ(stored_page_background(folder.path()), dark_theme_background) << "a link to an endless device";
}

TEST(PageBackground, StoresOverWhateverWasThere) {
    for (const char* before : {"#000000", "", "#ffffff and more", "garbage that is longer than a colour"}) {
        const test::TempFolder folder;
        folder.write(page_background_file_name, before);
        ASSERT_TRUE(store_page_background(folder.path(), white)) << before;
        EXPECT_EQ(file_text(folder / page_background_file_name), "#ffffff") << before;
        EXPECT_EQ(stored_page_background(folder.path()), white) << before;
    }
}

TEST(PageBackground, RefusesToStoreIntoAFifoWithoutWaiting) {
    const test::TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / page_background_file_name).c_str(), 0600), 0);
    const auto stored = store_page_background(folder.path(), white);
    ASSERT_FALSE(stored);
}

// The answer as one comparable line: "resolved <JSON>" or "rejected <text>".
std::string save(Json args, const std::optional<std::filesystem::path>& folder) {
    testing::RecordedCall recorded("page_background_save", std::move(args));
    page_background_save(recorded.call, folder);
    if (const Json* value = recorded.json()) return "resolved " + value->dump();
    if (const std::string* error = recorded.error()) return "rejected " + *error;
    return "resolved bytes";
}

TEST(PageBackgroundSave, StoresTheColourForTheNextStart) {
    const test::TempFolder folder;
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
        folder.write(page_background_file_name, "#ffffff");
        EXPECT_EQ(save(args, folder.path()), answer) << args;
        EXPECT_EQ(file_text(folder / page_background_file_name), "#ffffff") << args;
    }
}

TEST(PageBackgroundSave, FailsWithoutAFolderOrAWritableFile) {
    EXPECT_EQ(save({{"color", "#ffffff"}}, std::nullopt),
              "rejected the local application-data folder is unknown");
    const test::TempFolder folder;
    std::filesystem::create_directory(folder / page_background_file_name);
    EXPECT_EQ(save({{"color", "#ffffff"}}, folder.path()),
              "rejected Failed to save the page background: Is a directory (os error 21)");
}

}  // namespace
}  // namespace bw
