#pragma once

namespace bw {

// A write past the file-size limit (RLIMIT_FSIZE) raises SIGXFSZ, whose default action ends the
// process in the middle of whatever it writes. Once the signal is caught the write fails with
// EFBIG instead, which every writer reports as the error it is ("File too large (os error 27)").
// Caught by a handler that does nothing rather than ignored, so that programs the host starts
// find the action they would have had: exec keeps an ignored signal ignored but resets a caught
// one. A signal the host was started with ignored stays so.
void fail_writes_past_the_file_size_limit();

}  // namespace bw
