#include "player_files/import_folders.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view import_prefix = ".import-";
constexpr std::string_view aside_prefix = ".replaced-";
constexpr const char* set_entry = "set";
constexpr const char* name_entry = "name";
// Longer than any folder name can be: a longer file is not ours.
constexpr size_t longest_name_file = 1024;

// mkdtemp's six letters and digits after our prefix, nothing else.
bool is_our_temporary_name(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::optional<fs::path> make_temporary_folder(const fs::path& songs_dir, std::string_view prefix, std::string& why)
{
    std::string name_template = (songs_dir / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(name_template.data()) == nullptr) {
        why = "cannot make a folder in " + songs_dir.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return fs::path(name_template);
}

bool is_real_folder(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

bool exists_unfollowed(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// A name an import gives a set's folder: one step, not hidden, no control characters.
bool is_set_name(std::string_view name)
{
    return !name.empty() && name.size() <= NAME_MAX && name.front() != '.' &&
           std::none_of(name.begin(), name.end(), [](char c) {
               const auto u = static_cast<unsigned char>(c);
               return u < 0x20 || u == 0x7f || c == '/';
           });
}

bool write_set_name(const fs::path& file, const std::string& set_name)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // The line ends with a newline, which no set name holds: a file cut short is told from a whole one.
    const std::string line = set_name + "\n";
    const bool whole = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return ::close(fd) == 0 && whole;
}

// The set a ".replaced-*" folder holds, when its name file is whole and names one.
std::optional<std::string> recorded_set_name(const fs::path& aside)
{
    const int fd = ::open((aside / name_entry).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string line(longest_name_file, '\0');
    size_t got = 0;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        while (got < line.size()) {
            const ssize_t n = ::read(fd, line.data() + got, line.size() - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    line.resize(got);
    if (!line.ends_with('\n')) {
        return std::nullopt;
    }
    line.pop_back();
    return is_set_name(line) ? std::optional<std::string>(line) : std::nullopt;
}

// Whether the folder holds nothing but what `set_aside` puts there.
bool holds_only_ours(const fs::path& aside)
{
    std::error_code error;
    for (fs::directory_iterator it(aside, error), end; !error && it != end; it.increment(error)) {
        const fs::path name = it->path().filename();
        if (name != set_entry && name != name_entry) {
            return false;
        }
    }
    return !error;
}

void clean_up_set_aside(const fs::path& songs_dir, const fs::path& aside)
{
    if (!holds_only_ours(aside)) {
        return;
    }
    const std::optional<std::string> set_name = recorded_set_name(aside);
    const bool holds_set = exists_unfollowed(aside / set_entry);
    if (!set_name) {
        // Killed before the name was written, so before the set was moved: an empty folder. One that holds
        // a set and no name is an older game's, whose set's name is lost: it is left to the player.
        if (!holds_set) {
            discard_set_aside(aside);
        }
        return;
    }
    const fs::path target = songs_dir / *set_name;
    if (holds_set && !exists_unfollowed(target)) {
        put_back(aside, target);
    } else {
        discard_set_aside(aside);
    }
}

} // namespace

std::optional<fs::path> make_import_folder(const fs::path& songs_dir, std::string& why)
{
    return make_temporary_folder(songs_dir, import_prefix, why);
}

std::optional<fs::path> set_aside(const fs::path& songs_dir, const std::string& set_name, std::string& why)
{
    const std::optional<fs::path> aside = make_temporary_folder(songs_dir, aside_prefix, why);
    if (!aside) {
        return std::nullopt;
    }
    if (!write_set_name(*aside / name_entry, set_name)) {
        why = std::string("cannot write in ") + aside->string() + ": " + std::strerror(errno);
        discard_set_aside(*aside);
        return std::nullopt;
    }
    std::error_code error;
    fs::rename(songs_dir / set_name, *aside / set_entry, error);
    if (error) {
        why = error.message();
        discard_set_aside(*aside);
        return std::nullopt;
    }
    return aside;
}

void put_back(const fs::path& aside, const fs::path& target)
{
    std::error_code error;
    fs::rename(aside / set_entry, target, error);
    if (!error) {
        discard_set_aside(aside);
    }
}

void discard_set_aside(const fs::path& aside)
{
    std::error_code error;
    fs::remove_all(aside / set_entry, error);
    if (!error) {
        fs::remove_all(aside, error);
    }
}

void clean_up_interrupted_imports(const fs::path& songs_dir)
{
    std::vector<fs::path> imports;
    std::vector<fs::path> asides;
    std::error_code error;
    for (fs::directory_iterator it(songs_dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!is_real_folder(it->path())) {
            continue;
        }
        if (is_our_temporary_name(name, import_prefix)) {
            imports.push_back(it->path());
        } else if (is_our_temporary_name(name, aside_prefix)) {
            asides.push_back(it->path());
        }
    }
    for (const fs::path& unpacked : imports) {
        fs::remove_all(unpacked, error);
    }
    for (const fs::path& aside : asides) {
        clean_up_set_aside(songs_dir, aside);
    }
}
