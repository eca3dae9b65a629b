#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// A small file system of a test's own: a tmpfs mounted on a new folder, unmounted and removed at the end.
// Mounting needs root (CI runs as root); `why_not` says what went wrong otherwise, for a skipped test.
class SmallTmpfs {
public:
    explicit SmallTmpfs(uint64_t bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return is_mounted; }
    const std::string& why_not() const { return failure; }
    const std::filesystem::path& path() const { return dir; }
    // Writes a file until not a byte is left free.
    void fill() const;

private:
    std::filesystem::path dir;
    bool is_mounted = false;
    std::string failure;
};
