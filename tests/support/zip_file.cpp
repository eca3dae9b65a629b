/*
 * Builds a zip archive from items in memory with libzip, choosing each name's encoding and marking
 * links by their Unix mode. Failures are recorded as fatal test failures, which return from here
 * but not from the caller.
 */
#include "support/zip_file.h"

#include <memory>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <zip.h>

void write_zip(const std::filesystem::path& path, const std::vector<ZipItem>& items)
{
    int error = 0;
    // Discarded unless closed: a failed check below leaves nothing behind.
    std::unique_ptr<zip_t, decltype(&zip_discard)> owner(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error),
                                                         &zip_discard);
    zip_t* archive = owner.get();
    ASSERT_NE(archive, nullptr) << error;
    for (const ZipItem& item : items) {
        // The 0 leaves the buffer ours: libzip reads it at zip_close, so the items must outlive
        // that call.
        zip_source_t* source = zip_source_buffer(archive, item.data.data(), item.data.size(), 0);
        ASSERT_NE(source, nullptr);
        const zip_flags_t encoding = item.kind == ZipItem::Kind::legacy_name ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8;
        const zip_int64_t index = zip_file_add(archive, item.name.c_str(), source, encoding | ZIP_FL_OVERWRITE);
        // The archive owns the source only after a successful add.
        if (index < 0) {
            zip_source_free(source);
        }
        ASSERT_GE(index, 0) << item.name << ": " << zip_strerror(archive);
        if (item.kind == ZipItem::Kind::link) {
            // The Unix mode sits in the upper 16 bits: 0120777 gives 0xA1FF0000.
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
    owner.release(); // closed: freed by zip_close
}
