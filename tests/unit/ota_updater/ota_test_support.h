/*
 * Helpers shared by the OTA command tests: reading and writing files as raw bytes, turning an
 * ipc::Answer into one comparable line, running one command call to its answer, and a fixed
 * cache-folder lookup. call_command places a CapturedReply in the call before running the command,
 * then waits on it for the answer.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "ipc/command_call.h"
#include "ota_updater/ota_commands.h"
#include "../support/captured_reply.h"
#include "../support/temp_folder.h"

namespace bw::ota_updater::test_support {

using test::TempFolder;

// Reads the whole file in binary mode; a missing or unreadable file yields an empty string, since
// the stream iterator starts at its end.
inline std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
    // Truncates any existing file, so only the given bytes remain.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An answer as one comparable line: "resolved <JSON>" or "rejected <text>".
inline std::string describe(const ipc::Answer& answer) {
    if (const auto* value = std::get_if<Json>(&answer)) return "resolved " + value->dump();
    if (const auto* error = std::get_if<ipc::ErrorText>(&answer)) return "rejected " + error->text;
    // An answer that is neither JSON nor error text is described as bytes, without its content.
    return "resolved bytes";
}

inline std::string resolved(const Json& value) { return "resolved " + value.dump(); }
inline std::string rejected(std::string_view text) { return "rejected " + std::string(text); }

// Runs one call of a command and returns the one answer it gave, waiting for it when the command
// answers from another thread.
template <class Target>
ipc::Answer call_command(void (*command)(ipc::CommandCall&, const Target&), std::string name,
                         ipc::Payload payload, const Target& target) {
    const test::CapturedReply captured;
    ipc::CommandCall call;
    call.name = std::move(name);
    call.payload = std::move(payload);
    // The reply must be in place before the command runs, since the command may answer at once or
    // later from another thread.
    call.reply = captured.reply();
    command(call, target);
    return captured.wait();
}

using LookupCommand = void (*)(ipc::CommandCall&, const ApplicationCacheLookup&);
using AppCommand = void (*)(ipc::CommandCall&, const AppContext&);

inline ApplicationCacheLookup lookup_of(std::optional<std::filesystem::path> folder) {
    // The lookup holds its own copy of the folder, so every call gives the same answer; nullopt
    // makes it report no folder.
    return [folder] { return folder; };
}

}  // namespace bw::ota_updater::test_support
