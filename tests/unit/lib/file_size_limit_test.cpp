#include "lib/file_size_limit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "../support/temp_folder.h"

extern char** environ;

namespace bw {
namespace {

// In a process of its own, as the limit and the signal's handling are the whole process's: the
// host's start-up step, then writes past a limit of one byte, then a program started from there.
void write_past_the_limit_and_start_a_program(const std::filesystem::path& file) {
    fail_writes_past_the_file_size_limit();
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1;
    ::setrlimit(RLIMIT_FSIZE, &limit);

    bool held = true;
    const auto broken = [&](const char* what) {
        std::fputs(what, stderr);
        held = false;
    };
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (::write(fd, "ab", 2) != 1) broken("the write up to the limit was not cut short\n");
    if (::write(fd, "b", 1) != -1 || errno != EFBIG) broken("the write past the limit did not fail\n");

    // The program finds the signal's default action, as it would have without the host.
    char shell[] = "sh";
    char option[] = "-c";
    char script[] = "kill -s XFSZ $$";
    char* arguments[] = {shell, option, script, nullptr};
    pid_t child = 0;
    int status = 0;
    if (::posix_spawn(&child, "/bin/sh", nullptr, nullptr, arguments, environ) != 0 ||
        ::waitpid(child, &status, 0) != child || !WIFSIGNALED(status) || WTERMSIG(status) != SIGXFSZ) {
        broken("the started program did not end by the signal\n");
    }
    std::exit(held ? 0 : 1);
}

TEST(FileSizeLimit, AWritePastItFailsAsAnErrorInsteadOfEndingTheHost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test::TempFolder folder;
    EXPECT_EXIT(write_past_the_limit_and_start_a_program(folder / "written"), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace bw
