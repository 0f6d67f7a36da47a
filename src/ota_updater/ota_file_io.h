#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/file_descriptor.h"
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

// Creates or truncates the file in place and writes every byte; creates no folder and refuses
// anything but a regular file without waiting on it.
Result<void> write_whole_file(const OtaPath& path, std::string_view bytes);

// A file that takes the place of the one at `path` only once it is whole. Its bytes go to a new
// file in the same folder under a temporary name, which is renamed over `path` at the end; until
// then `path` stays as it was, and a replacement dropped before that removes its temporary file.
// Creates no folder; a folder or anything else but a regular file at `path` is refused. Not for
// use by two threads at once, though one may hand it on to another.
class FileReplacement {
public:
    explicit FileReplacement(OtaPath path);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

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
    std::optional<FileDescriptor> folder_;  // the folder that holds `path`, once found
    std::optional<FileDescriptor> file_;    // the temporary file while it is written
    std::string temporary_name_;            // set while the temporary file exists
};

}  // namespace bw::ota_updater
