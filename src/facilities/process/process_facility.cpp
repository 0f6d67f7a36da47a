#include "facilities/process/process_facility.h"

#include <fmt/format.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <vector>

#include "ipc/args.h"
#include "lib/task_runtime.h"
#include "shell/app_control.h"
#include "platform/running_program.h"
#include "platform/start_program.h"

namespace bw {
namespace {

using ipc::CommandCall;

// The arguments this run was started with, the program name first.
Result<std::vector<std::string>> program_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Even a program started without arguments has its name there.
    if (text.empty()) return fail("the arguments of the running program cannot be read");
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        arguments.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return arguments;
}

Result<void> start_again() {
    auto program = platform::running_program_file();
    if (!program) return std::move(program).error();
    auto arguments = program_arguments();
    if (!arguments) return std::move(arguments).error();
    return platform::start_program(*program, *arguments);
}

// Neither command answers once it succeeds: the application is ending, and the page must not
// carry on as if nothing happened.
void restart_command(const CommandCall& call) {
    if (auto started = start_again(); !started) return call.reply.reject(started.error().message);
    exit_application(0);
}

// An exit code is a 32-bit signed integer; anything else is refused like every undecodable argument.
Result<int> exit_code_arg(const CommandCall& call) {
    auto value = ipc::arg_value(call, "code");
    if (!value) return std::move(value).error();
    const auto refuse = [&](std::string_view problem) {
        return fail(fmt::format("invalid args `code` for command `{}`: {}: {}, expected i32", call.name,
                                problem, ipc::describe_json_value(*value)));
    };
    if (!value->is_number_integer()) return refuse("invalid type");
    const bool in_range = value->is_number_unsigned() ? value->get<std::uint64_t>() <= INT_MAX
                                                      : value->get<std::int64_t>() >= INT_MIN &&
                                                            value->get<std::int64_t>() <= INT_MAX;
    if (!in_range) return refuse("invalid value");
    return static_cast<int>(value->get<std::int64_t>());
}

void exit_command(const CommandCall& call) {
    auto code = exit_code_arg(call);
    if (!code) return call.reply.reject(code.error().message);
    exit_application(*code);
}

class ProcessFacility final : public Facility {
public:
    std::string_view name() const override { return "process"; }

    Result<void> initialise(const AppContext&) override { return success(); }

    bool handle(std::string_view operation, CommandCall& call) override {
        if (operation == "restart") {
            // Reading /proc and starting a process block briefly; keep them off the caller's thread.
            spawn_task(TaskLane::remote, [call = std::move(call)] { restart_command(call); });
            return true;
        }
        if (operation == "exit") {
            exit_command(call);
            return true;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<Facility> make_process_facility() { return std::make_unique<ProcessFacility>(); }

}  // namespace bw
