#include "player_files/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view saving_mark = ".saving-";
constexpr size_t suffix_length = 6;

// The file a path names, through any links (to a dotfiles folder, say): that file is the one replaced.
fs::path through_links(const fs::path& file)
{
    fs::path target = file;
    std::error_code error;
    // As many links as the system itself follows before it gives up.
    for (int depth = 0; depth < 40 && fs::is_symlink(target, error); ++depth) {
        const fs::path next = fs::read_symlink(target, error);
        if (error) {
            break;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

std::string random_suffix()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string suffix;
    for (size_t i = 0; i < suffix_length; ++i) {
        suffix += letters[pick(generator)];
    }
    return suffix;
}

// Writes all of `contents`, however many calls it takes; false with errno set when the disk refuses.
bool write_whole(int fd, std::string_view contents)
{
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool is_saving_name(const std::string& name, const std::string& of)
{
    // Only ".<name>.saving-XXXXXX", as replace_file names its temporary files: "<name>.XXXXXX" cannot be
    // told from a player's own copy ("<name>.backup"), so such a file stays.
    const std::string hidden = "." + of + std::string(saving_mark);
    if (!name.starts_with(hidden)) {
        return false;
    }
    const std::string_view suffix = std::string_view(name).substr(hidden.size());
    return suffix.size() == suffix_length && std::all_of(suffix.begin(), suffix.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c));
           });
}

} // namespace

namespace {

// A hidden temporary file beside `target`, written whole and synced to the disk; its path, or the system's
// reason (errno) it could not be.
struct Scratch {
    fs::path path;
    int error = 0;
};
Scratch write_scratch(const fs::path& target, std::string_view contents, const struct stat* keep_mode)
{
    int fd = -1;
    fs::path scratch;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        scratch =
            target.parent_path() / ("." + target.filename().string() + std::string(saving_mark) + random_suffix());
        fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return {{}, errno};
        }
    }
    if (fd < 0) {
        return {{}, EEXIST};
    }
    std::error_code ignored;
    const auto give_up = [&](int code) {
        ::close(fd);
        fs::remove(scratch, ignored);
        return Scratch{{}, code};
    };
    if (keep_mode != nullptr && ::fchmod(fd, keep_mode->st_mode & 07777) != 0) {
        return give_up(errno);
    }
    // On the disk before it takes the file's name, so that a power cut leaves the old file or the whole new one.
    if (!write_whole(fd, contents) || ::fsync(fd) != 0) {
        return give_up(errno);
    }
    if (::close(fd) != 0) {
        const int code = errno;
        fs::remove(scratch, ignored);
        return {{}, code};
    }
    return {scratch, 0};
}

// And a change of the folder's names on the disk.
void sync_folder(const fs::path& folder)
{
    if (const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool replace_file(const fs::path& file, std::string_view contents, std::string* error)
{
    const auto fail = [&](int code) {
        if (error != nullptr) {
            *error = "cannot write " + file.string() + ": " + std::strerror(code);
        }
        return false;
    };
    const fs::path target = through_links(file);
    std::error_code ignored;
    fs::create_directories(target.parent_path(), ignored);

    // A file that is there keeps its mode; a new one gets the usual mode less the player's umask.
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const Scratch scratch = write_scratch(target, contents, existed ? &old : nullptr);
    if (scratch.error != 0) {
        return fail(scratch.error);
    }
    if (::rename(scratch.path.c_str(), target.c_str()) != 0) {
        const int code = errno;
        fs::remove(scratch.path, ignored);
        return fail(code);
    }
    sync_folder(target.parent_path());
    return true;
}

std::optional<std::string> create_file_under_free_name(const fs::path& folder, const std::string& stem,
                                                       std::string_view extension, std::string_view contents,
                                                       std::string* error)
{
    const std::string first = stem + std::string(extension);
    const auto fail = [&](int code) -> std::optional<std::string> {
        if (error != nullptr) {
            *error = "cannot write " + (folder / first).string() + ": " + std::strerror(code);
        }
        return std::nullopt;
    };
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const Scratch scratch = write_scratch(folder / first, contents, nullptr);
    if (scratch.error != 0) {
        return fail(scratch.error);
    }
    // link(2) gives the whole file a name only where no file has it: two games claiming one name at the same
    // moment get one each. A file system without links has a name claimed empty first, then filled by a
    // rename.
    int code = EEXIST;
    std::string name;
    for (int n = 1; n < 1000 && code == EEXIST; ++n) {
        name = n == 1 ? first : stem + " (" + std::to_string(n) + ")" + std::string(extension);
        const fs::path file = folder / name;
        if (::link(scratch.path.c_str(), file.c_str()) == 0) {
            code = 0;
        } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                code = ::rename(scratch.path.c_str(), file.c_str()) == 0 ? 0 : errno;
                if (code != 0) {
                    fs::remove(file, ignored);
                }
            } else {
                code = errno;
            }
        } else {
            code = errno;
        }
    }
    fs::remove(scratch.path, ignored);
    if (code != 0) {
        return fail(code);
    }
    sync_folder(folder);
    return name;
}

namespace {

// Removes the files of `folder` that `interrupted` takes for saves cut short, once they are settled.
template <typename Interrupted> size_t remove_settled(const fs::path& folder, Interrupted interrupted)
{
    // A save takes moments: a temporary file older than this is not another game's save in progress.
    constexpr auto settled = std::chrono::minutes(1);
    size_t removed = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::error_code entry_error;
        if (!entry.is_regular_file(entry_error) || entry.is_symlink(entry_error)) {
            continue;
        }
        if (!interrupted(entry.path().filename().string())) {
            continue;
        }
        const auto written = entry.last_write_time(entry_error);
        if (entry_error || fs::file_time_type::clock::now() - written < settled) {
            continue;
        }
        if (fs::remove(entry.path(), entry_error)) {
            ++removed;
        }
    }
    return removed;
}

} // namespace

size_t remove_interrupted_saves(const fs::path& folder, const std::vector<std::string>& names)
{
    return remove_settled(folder, [&](const std::string& name) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& of) { return is_saving_name(name, of); });
    });
}

size_t remove_interrupted_saves_ending(const fs::path& folder, std::string_view extension)
{
    return remove_settled(folder, [&](const std::string& name) {
        // ".<file>.saving-XXXXXX" of a file whose name ends in the extension.
        const size_t mark = name.rfind(saving_mark);
        if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 1) {
            return false;
        }
        const std::string of = name.substr(1, mark - 1);
        return of.ends_with(extension) && of.size() > extension.size() && is_saving_name(name, of);
    });
}

FileLock::FileLock(const fs::path& file)
{
    const fs::path target = through_links(file);
    std::error_code ignored;
    fs::create_directories(target.parent_path(), ignored);
    // The folder itself is locked: a lock file would stay behind among the player's files.
    fd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

FileLock::~FileLock()
{
    if (fd >= 0) {
        // Closing lets the lock go.
        ::close(fd);
    }
}
