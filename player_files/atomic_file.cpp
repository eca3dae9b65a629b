#include "player_files/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

bool replace_file(const fs::path& file, std::string_view contents, std::string* error)
{
    const auto fail = [error](std::string why) {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return false;
    };
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    std::string scratch = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(scratch.data());
    if (fd < 0) {
        return fail("cannot write in " + file.parent_path().string() + ": " + std::strerror(errno));
    }
    ::close(fd);
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        out.flush();
        if (!out) {
            fs::remove(scratch, ignored);
            return fail("cannot write " + scratch);
        }
    }
    std::error_code renamed;
    fs::rename(scratch, file, renamed);
    if (renamed) {
        fs::remove(scratch, ignored);
        return fail("cannot replace " + file.string() + ": " + renamed.message());
    }
    return true;
}
