/*
 * Unpacks a zip archive into a new set folder in the songs folder, replacing an earlier set of the
 * same name. The archive's table is checked in full before anything is written; then the entries
 * go into a hidden scratch folder, which is renamed into place at the end. An existing set is
 * moved aside just before that rename, put back if it fails and deleted if it succeeds. The order
 * matters: a game killed at any step leaves only folders that the clean-up at the start of a later
 * import can sort out.
 */
#include "player_files/osz_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

#include <zip.h>

#include "player_files/import_folders.h"
#include "player_files/songs_folder_lock.h"

namespace fs = std::filesystem;

namespace {

// zip_discard closes without writing anything back, so the player's archive stays as it was.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
// An entry must be closed before its archive: `unpack` holds it in a local, while `import_osz`
// keeps the archive open around the call.
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Keeps a refused archive apart from a list of entries in what `plan` returns.
struct Refusal {
    std::string reason;
};

// An entry to unpack: its index in the archive and where it goes, relative to the set's folder.
struct Entry {
    zip_uint64_t index = 0;
    fs::path relative;
    // The size the archive declares, which the limits were checked against and `unpack` holds the
    // data to.
    uint64_t size = 0;
};

// Files that macOS adds to archives. They are left out without a word, where a bad path would
// refuse the whole archive.
bool is_junk(std::string_view name)
{
    if (name.starts_with("__MACOSX/")) {
        return true;
    }
    const size_t slash = name.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return base.starts_with("._") || base == ".DS_Store";
}

// The entry's path split into its steps, or why it may not be unpacked.
std::optional<fs::path> safe_relative_path(std::string_view name, std::string& why)
{
    // The colon in second place catches a drive letter, as in "C:/a.osu".
    if (name.empty() || name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && name[1] == ':')) {
        why = "an absolute path";
        return std::nullopt;
    }
    fs::path relative;
    size_t start = 0;
    // Both kinds of slash part the steps, so ".." is found behind either. Empty and "." steps are
    // dropped: "a//./b.osu" becomes "a/b.osu". The last step puts `start` one past the size, which
    // ends the loop.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view step = name.substr(start, end - start);
        if (step == "..") {
            why = "a path that climbs out with \"..\"";
            return std::nullopt;
        }
        for (const char c : step) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                why = "a control character in a name";
                return std::nullopt;
            }
        }
        if (!step.empty() && step != ".") {
            relative /= std::string(step);
        }
        start = end + 1;
    }
    // A name made of dropped steps alone, such as "./.", would otherwise stand for the set's
    // folder itself.
    if (relative.empty()) {
        why = "an empty name";
        return std::nullopt;
    }
    return relative;
}

bool is_link(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Attributes that cannot be read count as no link; `unpack` creates plain files whatever the
    // entry was.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    // Unix keeps the file's mode in the high half.
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

// The name must also pass `is_set_name` in import_folders.cpp, or a set moved aside under it could
// not be put back after a killed import.
std::string folder_name_for(const fs::path& archive)
{
    std::string name = archive.stem().string();
    std::string safe;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        safe += (u < 0x20 || u == 0x7f || c == '/' || c == '\\') ? '_' : c;
    }
    // A leading dot would hide the set from the library's scan: ".mine.osz" becomes "set .mine".
    if (safe.empty() || safe == "." || safe == ".." || safe.front() == '.') {
        safe = "set " + safe;
    }
    return safe;
}

// Reads the archive's table and decides what to unpack, or refuses it.
std::variant<std::vector<Entry>, Refusal> plan(zip_t* archive, const ImportLimits& limits)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // Folders and junk count towards this limit, though the loop skips them.
    if (count < 0 || static_cast<uint64_t>(count) > limits.most_files) {
        return Refusal{"too many files"};
    }
    std::vector<Entry> entries;
    uint64_t total = 0;
    bool has_beatmap = false;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        // Without the UTF-8 flag a name is in the zip format's old code page: libzip gives it as UTF-8.
        const char* raw = zip_get_name(archive, i, ZIP_FL_ENC_GUESS);
        if (raw == nullptr) {
            return Refusal{"an unreadable entry"};
        }
        const std::string_view name(raw);
        // Folder entries need no unpacking: `unpack` makes the parent folders of the files, so an
        // empty folder is not created.
        if (name.ends_with('/') || is_junk(name)) {
            continue;
        }
        std::string why;
        const std::optional<fs::path> relative = safe_relative_path(name, why);
        if (!relative) {
            return Refusal{why + ": " + std::string(name)};
        }
        if (is_link(archive, i)) {
            return Refusal{"a link: " + std::string(name)};
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, i, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
            return Refusal{"an entry of unknown size: " + std::string(name)};
        }
        // Without a stated packed size the ratio comes to 1, and only the limit on the file's own
        // size applies.
        const uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : stat.size;
        // The ratio is tested only above 1 MiB, so small, very regular files pass. An entry of 2
        // MiB packed into 1 KiB has a ratio of 2048. The max keeps a packed size of 0 from
        // dividing by zero.
        if (stat.size > limits.most_bytes_per_file ||
            (stat.size > (1u << 20) && stat.size / std::max<uint64_t>(compressed, 1) > limits.most_expansion)) {
            return Refusal{"a file that unpacks far too large (a zip bomb?): " + std::string(name)};
        }
        total += stat.size;
        if (total > limits.most_bytes_in_all) {
            return Refusal{"more than the archive may unpack to in all"};
        }
        // One beatmap at any depth is enough; the extension must be in lower case.
        has_beatmap = has_beatmap || relative->extension() == ".osu";
        entries.push_back({i, *relative, stat.size});
    }
    if (!has_beatmap) {
        return Refusal{"no beatmap (.osu) in the archive"};
    }
    return entries;
}

// Writes one entry below `folder`, never more bytes than it declared.
std::optional<std::string> unpack(zip_t* archive, const Entry& entry, const fs::path& folder)
{
    const fs::path target = folder / entry.relative;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) {
        return "cannot make " + target.parent_path().string() + ": " + error.message();
    }
    const ZipFile in(zip_fopen_index(archive, entry.index, 0));
    if (in == nullptr) {
        return "cannot read " + entry.relative.string() + ": " + zip_strerror(archive);
    }
    // O_EXCL and O_NOFOLLOW: the folder is new and ours, nothing in it may lead elsewhere.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Two entries that come to the same path, such as "a.osu" and "./a.osu", end here: the second
    // finds the name taken, and the import fails.
    if (out < 0) {
        return "cannot write " + target.string() + ": " + std::strerror(errno);
    }
    std::vector<char> buffer(1 << 16);
    uint64_t written = 0;
    std::optional<std::string> failure;
    for (;;) {
        const zip_int64_t got = zip_fread(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            failure = "cannot read " + entry.relative.string() + ": " + zip_file_strerror(in.get());
            break;
        }
        if (got == 0) {
            break;
        }
        written += static_cast<uint64_t>(got);
        // Tested before the write, so the totals that `plan` accepted also bound what reaches the
        // disk.
        if (written > entry.size) {
            failure = "an entry longer than it says: " + entry.relative.string();
            break;
        }
        if (::write(out, buffer.data(), static_cast<size_t>(got)) != got) {
            failure = "cannot write " + target.string() + ": " + std::strerror(errno);
            break;
        }
    }
    // Closing can report a write that failed late. An earlier failure is kept, as it is the cause.
    if (::close(out) != 0 && !failure) {
        failure = "cannot write " + target.string() + ": " + std::strerror(errno);
    }
    return failure;
}

} // namespace

ImportResult import_osz(const fs::path& archive_path, const fs::path& songs_dir, const ImportLimits& limits)
{
    ImportResult result;
    int error_code = 0;
    const Zip archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &error_code));
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, error_code);
        result.reason = std::string("cannot be read as a zip archive (") + zip_error_strerror(&error) + ")";
        zip_error_fini(&error);
        return result;
    }
    // Done before the disk is touched: a refused archive does not even create the songs folder.
    auto planned = plan(archive.get(), limits);
    if (const Refusal* refusal = std::get_if<Refusal>(&planned)) {
        result.reason = refusal->reason;
        return result;
    }
    const std::vector<Entry>& entries = std::get<std::vector<Entry>>(planned);

    std::error_code error;
    fs::create_directories(songs_dir, error);
    if (error) {
        result.reason = "cannot make " + songs_dir.string() + ": " + error.message();
        return result;
    }
    // One import at a time, and whatever a killed one left is put right before this one starts.
    const SongsFolderLock lock(songs_dir, SongsFolderLock::Wait::until_free);
    // The clean-up deletes any import folder it finds, so it needs the lock: without it, another
    // game could lose the folder it is unpacking into.
    if (lock.held()) {
        clean_up_interrupted_imports(songs_dir);
    }
    // Unpacked beside its place, under a name no set has, then moved there whole.
    std::string why;
    const std::optional<fs::path> made = make_import_folder(songs_dir, why);
    if (!made) {
        result.reason = why;
        return result;
    }
    const fs::path scratch = *made;
    // The removal overwrites `error`, so a message drawn from it has to be built before this is
    // called.
    const auto give_up = [&](std::string reason) {
        fs::remove_all(scratch, error);
        result.reason = std::move(reason);
        return result;
    };
    for (const Entry& entry : entries) {
        if (const std::optional<std::string> failure = unpack(archive.get(), entry, scratch)) {
            return give_up(*failure);
        }
    }

    // The name comes from the archive's file name, not its contents, so importing a file of the
    // same name again replaces the set.
    const std::string set_name = folder_name_for(archive_path);
    const fs::path target = songs_dir / set_name;
    std::optional<fs::path> aside;
    // The link itself is looked at, so even a dangling one counts as taken. A folder cannot be
    // renamed over a link or a folder with files in it, hence the move aside.
    if (fs::exists(fs::symlink_status(target))) {
        aside = set_aside(songs_dir, set_name, why);
        if (!aside) {
            return give_up("cannot replace " + target.string() + ": " + why);
        }
    }
    // Both paths lie directly in the songs folder, so this is a single rename and the scan never
    // meets a half-filled set.
    fs::rename(scratch, target, error);
    if (error) {
        const std::string reason = "cannot move the set to " + target.string() + ": " + error.message();
        if (aside) {
            put_back(*aside, target);
        }
        return give_up(reason);
    }
    // The old copy goes only now that the new one is in place. If the game is killed before this,
    // the next clean-up finds the set present and removes the copy.
    if (aside) {
        discard_set_aside(*aside);
    }
    // Reached only on success; the returns above all leave a reason instead, which `import_report`
    // prints.
    result.imported = true;
    result.set_folder = target;
    return result;
}

std::string import_report(const fs::path& archive, const ImportResult& result)
{
    return result.imported ? "Imported " + archive.string() + " into " + result.set_folder.string()
                           : "Not imported: " + archive.string() + ": " + result.reason;
}
