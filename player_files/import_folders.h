#pragma once
#include <filesystem>
#include <optional>
#include <string>

// The hidden folders an import works in, directly in the songs folder, and what a killed import leaves of
// them. A set is unpacked into ".import-XXXXXX"; an earlier copy of it is moved aside into
// ".replaced-XXXXXX" as "set", beside a file "name" that holds the set's folder name (written before the
// copy is moved, and removed after it: the name never rides in the folder's own name, as a set's name may
// already be as long as a name can be). The scan skips folders starting with a dot, so a set left only
// aside is missing from the library until it is put back.

// A new, empty ".import-XXXXXX"; nothing and `why` set when it cannot be made.
std::optional<std::filesystem::path> make_import_folder(const std::filesystem::path& songs_dir, std::string& why);

// Moves the set `set_name` of the songs folder aside; the ".replaced-XXXXXX" folder it now lies in, or
// nothing (and the set where it was) with `why` set.
std::optional<std::filesystem::path> set_aside(const std::filesystem::path& songs_dir, const std::string& set_name,
                                               std::string& why);

// Moves a set that was set aside back to `target` and removes the folder; when the move fails the folder
// stays, for the next clean-up to try again.
void put_back(const std::filesystem::path& aside, const std::filesystem::path& target);

// Removes a folder made by `set_aside`: the set first, its name last, so that a folder cut short still
// says which set it held.
void discard_set_aside(const std::filesystem::path& aside);

// Puts right what killed imports left directly in the songs folder: an ".import-*" goes; a set left only
// aside is put back under its name; a ".replaced-*" whose set is there again goes. Only real folders (not
// links) named as ours are touched, and nothing below them is followed. The caller holds the songs
// folder's lock, so no import is under way.
void clean_up_interrupted_imports(const std::filesystem::path& songs_dir);
