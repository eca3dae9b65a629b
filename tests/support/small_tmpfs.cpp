#include "support/small_tmpfs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

SmallTmpfs::SmallTmpfs(uint64_t bytes)
{
    std::string name = (std::filesystem::temp_directory_path() / "zyndra-tmpfs-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
        failure = std::string("cannot make a folder to mount on: ") + std::strerror(errno);
        return;
    }
    dir = name;
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        failure = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
        return;
    }
    is_mounted = true;
}

SmallTmpfs::~SmallTmpfs()
{
    if (is_mounted) {
        // Detached: a process still holding a file in it cannot keep it mounted.
        ::umount2(dir.c_str(), MNT_DETACH);
    }
    if (!dir.empty()) {
        ::rmdir(dir.c_str());
    }
}

void SmallTmpfs::fill() const
{
    const int fd = ::open((dir / "filling").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    // Pages first, then single bytes for what is left of the last page.
    std::vector<char> block(4096, 'f');
    for (size_t size : {block.size(), size_t{1}}) {
        while (::write(fd, block.data(), size) > 0) {
        }
    }
    ::close(fd);
}
