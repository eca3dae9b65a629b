/*
 * Takes an exclusive flock on the songs folder's own descriptor and keeps it open for the object's
 * lifetime; closing it gives the lock up.
 */
#include "player_files/songs_folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SongsFolderLock::SongsFolderLock(const std::filesystem::path& songs_dir, Wait wait)
{
    const int fd = ::open(songs_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const int operation = LOCK_EX | (wait == Wait::not_at_all ? LOCK_NB : 0);
    int locked = -1;
    // A signal can interrupt a waiting flock, which is then tried again; any other error ends the
    // loop.
    do {
        locked = ::flock(fd, operation);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return;
    }
    folder_fd = fd;
}

SongsFolderLock::~SongsFolderLock()
{
    if (folder_fd >= 0) {
        ::close(folder_fd);
    }
}
