// The file facility's folder scope, given any path below a small tree of folders and links:
// whatever it admits is the path as named, and the system's walk of that path, links followed,
// ends inside the granted folder and outside the reserved one; what it admits to be moved holds
// no reserved folder either; and where that walk ends, the scope admits the place as well.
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

// root/in is granted, root/out is not, root/in/host/reserved is reserved:
//   in/{file, sub/file, link-in -> sub, link-out -> ../out, absolute-out -> root/out/secret,
//       dangling-in -> new, dangling-out -> ../out/new, loop -> loop, up -> .., self -> .,
//       host/reserved/file, link-reserved -> host/reserved, link-host -> host}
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
        reserved = granted / "host" / "reserved";
        fs::create_directories(reserved);
        folder.write("in/host/reserved/file", "x");
        fs::create_directory_symlink("host/reserved", granted / "link-reserved");
        fs::create_directory_symlink("host", granted / "link-host");
    }

    bw::test::TempFolder folder;
    fs::path root;
    fs::path granted;
    fs::path reserved;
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
        },
        {tree().granted / "link-host" / "reserved"});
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

bool lies_within(const fs::path& path, const fs::path& folder) {
    const std::string& text = path.native();
    return text == folder.native() || (text.starts_with(folder.native()) && text[folder.native().size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string named = tree().root.native() + "/" + std::string(reinterpret_cast<const char*>(data), size);
    for (const bw::PathUse use : {bw::PathUse::Reach, bw::PathUse::Move}) {
        const auto admitted = scope().admit(named, use);
        if (!admitted) continue;
        // The operation gets the path as named, in its normal form, and its walk stays inside.
        if (!admitted->is_absolute() || *admitted != admitted->lexically_normal()) std::abort();
        const auto end = walk_end(*admitted);
        if (end && (!lies_within(*end, tree().granted) || lies_within(*end, tree().reserved))) std::abort();
        // Opened, it is where the walk ended, and the scope's second look at it agrees.
        struct stat status {};
        if (end && ::stat(end->c_str(), &status) == 0 && !scope().admits_place(*end, use)) std::abort();
        if (use == bw::PathUse::Move && admitted->has_filename()) {
            // A rename moves the entry itself, named in the folder its parent leads to.
            const auto folder = walk_end(admitted->parent_path());
            if (folder && lies_within(tree().reserved, *folder / admitted->filename())) std::abort();
        }
    }
    return 0;
}
