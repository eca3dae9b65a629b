#include "player_files/copy_aside.h"

#include <string>

namespace fs = std::filesystem;

fs::path copy_aside(const fs::path& file, std::error_code& error)
{
    for (int n = 1; n < 1000; ++n) {
        const fs::path aside = file.string() + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n));
        // Never over an earlier copy: copying fails when the name is taken.
        if (fs::copy_file(file, aside, fs::copy_options::none, error)) {
            return aside;
        }
        if (error != std::errc::file_exists) {
            return {};
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return {};
}
