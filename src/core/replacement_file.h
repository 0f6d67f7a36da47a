#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/file_descriptor.h"
#include "core/result.h"

namespace bw {

// A file that takes the place of the entry `name` in a folder only once it is whole. Its bytes go
// to a new file beside it under a temporary name, which a rename puts in place at the end, all
// through the folder's descriptor: whatever held the name before (a link, a file that other names
// share) is replaced, never written through, and stays as it was until then. The temporary name,
// "<prefix><process id>-<number>", tells which process made it, so that one left by a process
// that no longer runs can be told apart (remove_leftovers). Not for use by two threads at once,
// though one may hand it on to another.
class ReplacementFile {
public:
    // Nothing is created yet; `folder` is any descriptor on the folder, O_PATH will do.
    ReplacementFile(FileDescriptor folder, std::string name, std::string prefix);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~ReplacementFile();

    // Creates the temporary file with `mode` (less the umask): 0, or the system's error code.
    [[nodiscard]] int create(mode_t mode = 0666);

    // The temporary file while it is written.
    int fd() const { return file_.get(); }

    // Writes every byte after those written before.
    Result<void> append(std::string_view bytes);

    // Closes the temporary file and renames it over `name`, unless something else has taken the
    // temporary name since. On failure the temporary file is already gone.
    Result<void> commit();

    // Removes the temporary file now; `name` stays as it was.
    void discard();

private:
    FileDescriptor folder_;
    std::string name_;
    std::string prefix_;
    FileDescriptor file_{-1};
    // Set while the temporary file exists; read and written with the registry's lock held, as a
    // normal close may remove the file from another thread.
    std::string temporary_name_;

    friend void discard_unfinished_replacements();
};

// Removes from the folder every temporary file of `prefix` whose process no longer runs. This
// process's own are left to their replacements; anything that cannot be told or removed stays.
void remove_leftovers(int folder, std::string_view prefix);

// Removes the temporary file of every replacement not yet committed, for a normal end of the
// program while writes are still under way; their commits then fail.
void discard_unfinished_replacements();

}  // namespace bw
