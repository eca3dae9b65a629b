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
    int fd = -1;
    fs::path scratch;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        scratch =
            target.parent_path() / ("." + target.filename().string() + std::string(saving_mark) + random_suffix());
        fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return fail(errno);
        }
    }
    if (fd < 0) {
        return fail(EEXIST);
    }
    const auto give_up = [&](int code) {
        ::close(fd);
        fs::remove(scratch, ignored);
        return fail(code);
    };
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0) {
        return give_up(errno);
    }
    // On the disk before the rename, so that a power cut leaves the old file or the whole new one.
    if (!write_whole(fd, contents) || ::fsync(fd) != 0) {
        return give_up(errno);
    }
    if (::close(fd) != 0) {
        const int code = errno;
        fs::remove(scratch, ignored);
        return fail(code);
    }
    if (::rename(scratch.c_str(), target.c_str()) != 0) {
        const int code = errno;
        fs::remove(scratch, ignored);
        return fail(code);
    }
    // And the rename itself on the disk.
    if (const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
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
