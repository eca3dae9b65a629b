#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// Bounds on what an archive may unpack to. Archives come from strangers: one that would unpack to more
// is refused before anything is written.
struct ImportLimits {
    uint64_t most_bytes_per_file = 512ull << 20;
    uint64_t most_bytes_in_all = 1024ull << 20;
    uint64_t most_files = 10000;
    // A file this much larger than its compressed form is a bomb, not a song (past a megabyte).
    uint64_t most_expansion = 200;
};

struct ImportResult {
    bool imported = false;
    // The set's folder under the songs folder (when imported).
    std::filesystem::path set_folder;
    // Why the archive was refused (when not imported).
    std::string reason;
};

// Unpacks one .osz archive (a zip of one song set: .osu difficulties, audio, pictures) into a folder of its
// own under `songs_dir`, named after the archive. Refused: what is not a zip, holds no .osu file, has an
// entry with an absolute path, a ".." step or a link, or would unpack past the limits. Skipped: folders and
// the junk of other systems ("__MACOSX/", "._*", ".DS_Store"). Names in other encodings than UTF-8 are read
// as the zip format's old code page and kept as UTF-8. The set is unpacked into a temporary folder beside
// its place and moved there whole, replacing an earlier import of the same set: a failed import leaves
// nothing behind, what a killed one left is put right first (see import_folders.h), and nothing is ever
// written outside `songs_dir`. Imports into one folder take turns, across processes too.
// The line an import is reported with: "Imported <archive> into <set folder>" or
// "Not imported: <archive>: <reason>".
std::string import_report(const std::filesystem::path& archive, const ImportResult& result);

ImportResult import_osz(const std::filesystem::path& archive, const std::filesystem::path& songs_dir,
                        const ImportLimits& limits = {});
