// The file facility's folder scope, given any path below a small tree of folders and links:
// whatever it admits is the path as named, and the system's walk of that path, links followed,
// ends inside the granted folder.
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "../unit/support/temp_folder.h"
#include "shell/path_scope.h"

namespace {

namespace fs = std::filesystem;

// As many links as the system follows before it reports a loop.
constexpr int max_link_hops = 40;

// root/in is granted, root/out is not:
//   in/{file, sub/file, link-in -> sub, link-out -> ../out, absolute-out -> root/out/secret,
//       dangling-in -> new, dangling-out -> ../out/new, loop -> loop, up -> .., self -> .}
//   out/{secret, link-back -> ../in}
struct Tree {
    Tree() {
        root = fs::canonical(folder.path());
        granted = root / "in";
        fs::create_directories(granted / "sub");
        fs::create_directories(root / "out");
        folder.write("in/file", "x");
        folder.write("in/sub/file", "x");
        folder.write("out/secret", "x");
        fs::create_directory_symlink("sub", granted / "link-in");
        fs::create_directory_symlink("../out", granted / "link-out");
        fs::create_symlink(root / "out" / "secret", granted / "absolute-out");
        fs::create_symlink("new", granted / "dangling-in");
        fs::create_symlink("../out/new", granted / "dangling-out");
        fs::create_symlink("loop", granted / "loop");
        fs::create_directory_symlink("..", granted / "up");
        fs::create_directory_symlink(".", granted / "self");
        fs::create_directory_symlink("../in", root / "out" / "link-back");
    }

    bw::test::TempFolder folder;
    fs::path root;
    fs::path granted;
};

const Tree& tree() {
    static const Tree instance;
    return instance;
}

// The granted folder and everything below it, as the context grants the user's folders.
bw::ScopeValues granted_folder() {
    bw::ScopeValues values;
    values.allowed = {bw::Json{{"path", "$HOME"}}, bw::Json{{"path", "$HOME/**"}}};
    return values;
}

const bw::PathScope& scope() {
    static const bw::PathScope instance(
        granted_folder(), [](std::string_view name) -> std::optional<fs::path> {
            if (name == "HOME") return tree().granted;
            return std::nullopt;
        });
    return instance;
}

// Where the system's walk of an absolute path ends: realpath(3) where the path exists, else the
// target of a dangling link or the missing name below where its folder ends; nullopt where the
// walk itself fails (a loop, a name below a file).
std::optional<fs::path> walk_end(const fs::path& path, int hops = 0) {
    if (hops > max_link_hops) return std::nullopt;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return fs::path(resolved);
    if (errno != ENOENT || path == path.root_path()) return std::nullopt;
    const auto folder = walk_end(path.parent_path(), hops);
    if (!folder) return std::nullopt;
    struct stat status {};
    if (::lstat((*folder / path.filename()).c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        std::error_code error;
        const fs::path target = fs::read_symlink(*folder / path.filename(), error);
        if (error) return std::nullopt;
        return walk_end((*folder / target).lexically_normal(), hops + 1);
    }
    return *folder / path.filename();
}

bool inside_granted(const fs::path& path) {
    const std::string& granted = tree().granted.native();
    const std::string& text = path.native();
    return text == granted || (text.starts_with(granted) && text[granted.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string named = tree().root.native() + "/" + std::string(reinterpret_cast<const char*>(data), size);
    const auto admitted = scope().admit(named);
    if (!admitted) return 0;
    // The operation gets the path as named, in its normal form, and its walk stays inside.
    if (!admitted->is_absolute() || *admitted != admitted->lexically_normal()) std::abort();
    const auto end = walk_end(*admitted);
    if (end && !inside_granted(*end)) std::abort();
    return 0;
}
