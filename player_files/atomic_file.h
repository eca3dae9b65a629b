#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Replaces `file` with `contents`: written to a hidden temporary file beside it (".<name>.saving-XXXXXX",
// its folder made when missing), synced to the disk and renamed over it, the folder synced after, so that
// a reader, a crash or a power cut sees the old file or the whole new one. The file keeps its mode, and a
// link is written through: the file it names is replaced. False (and why in `error`: the file's name and
// the system's reason) when it cannot be written; the old file is then as it was and no temporary file is
// left.
bool replace_file(const std::filesystem::path& file, std::string_view contents, std::string* error = nullptr);

// Writes `contents` to a new file of `folder` (made when missing) named `stem` + `extension`, or where a
// file has that name, "<stem> (2)<extension>", then (3) and on: written whole and synced under a temporary
// name first (".<stem><extension>.saving-XXXXXX"), then given the first name no file has at that moment,
// so that two games saving under one name at once keep both files. The name it was given, or none (why in
// `error`).
std::optional<std::string> create_file_under_free_name(const std::filesystem::path& folder, const std::string& stem,
                                                       std::string_view extension, std::string_view contents,
                                                       std::string* error = nullptr);

// Removes the temporary files that saves of `names` (files of `folder`) interrupted by a crash left
// there, older than a minute so that another game's save in progress is left alone. How many went.
size_t remove_interrupted_saves(const std::filesystem::path& folder, const std::vector<std::string>& names);
// The same for the saves of any file of `folder` whose name ends in `extension` (".zrp": every replay is a
// file of its own name).
size_t remove_interrupted_saves_ending(const std::filesystem::path& folder, std::string_view extension);

// Holds an exclusive lock for a file that is replaced whole (on the folder it is in, made when missing), so
// that two games reading, merging and saving the same file take turns. Where the folder cannot be opened
// it holds nothing, and the save that follows says why it failed.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    int fd = -1;
};
