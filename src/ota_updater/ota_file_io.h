#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/replacement_file.h"
#include "core/result.h"
#include "ota_updater/ota_path_rule.h"

// The OTA commands' whole-file operations on a path the OTA path rule accepted. Each opens what
// lies below the OTA cache folder without following a link out of it. Failures carry the
// system's error text, or one of the fixed texts of ota_texts.h; a path holding a NUL is
// refused before it reaches the system.
namespace bw::ota_updater {

// Whether the entry's status can be read, links below the folder followed; any failure is false.
bool entry_exists(const OtaPath& path);

// The file's bytes, read into one allocation of its size when the size is known. Anything but
// a regular file is refused without waiting on it.
Result<std::string> read_whole_file(const OtaPath& path);

// Replaces the file with one that holds exactly `bytes`, as a FileReplacement does, so that it is
// never written in place through another name; creates no folder.
Result<void> write_whole_file(const OtaPath& path, std::string_view bytes);

// Removes the temporary files that processes which no longer run left in the OTA cache folder.
void remove_unfinished_files(const std::filesystem::path& ota_cache_folder);

// A file that takes the place of the one at `path` only once it is whole (a ReplacementFile in
// the folder that holds it), with the permissions of the file it replaces; until then `path`
// stays as it was, and a replacement dropped before that removes its temporary file. Creates no
// folder; a folder or anything else but a regular file at `path` is refused. Not for use by two
// threads at once, though one may hand it on to another.
class FileReplacement {
public:
    explicit FileReplacement(OtaPath path);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Writes every byte after those written before; the first call creates the temporary file.
    Result<void> append(std::string_view bytes);

    // Puts the file in place of `path`: empty when nothing was appended. On failure the temporary
    // file is already gone.
    Result<void> commit();

    // Removes the temporary file now; `path` stays as it was.
    void discard();

private:
    Result<void> create_temporary_file();

    OtaPath path_;
    std::optional<ReplacementFile> replacement_;  // once the folder that holds `path` is found
};

}  // namespace bw::ota_updater
