#include "render/program_cache.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "render/cache_room.h"
#include "render/gl.h"

namespace program_cache {
namespace {

constexpr char magic[8] = {'Z', 'Y', 'P', 'R', 'O', 'G', '0', '1'};
// Far above any real program binary (a few kilobytes): a larger file is not ours.
constexpr uint32_t largest_part = 4u << 20;

// Binaries are only valid for the driver that made them.
std::string driver_identity()
{
    std::string identity;
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION}) {
        const auto* text = reinterpret_cast<const char*>(glGetString(name));
        identity += text != nullptr ? text : "";
        identity += '\n';
    }
    return identity;
}

// The binary formats the driver can reload programs from; none without the extension.
std::vector<GLenum> offered_formats()
{
    if (!epoxy_has_gl_extension("GL_ARB_get_program_binary")) {
        return {};
    }
    GLint count = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
    std::vector<GLint> formats(static_cast<size_t>(std::max(count, 0)));
    if (!formats.empty()) {
        glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
    }
    return {formats.begin(), formats.end()};
}

// FNV-1a over the parts, each preceded by its length: only a file name, the contents are compared whole.
std::string file_name_for(const std::array<const std::string*, 3>& parts)
{
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
    };
    for (const std::string* part : parts) {
        const uint64_t size = part->size();
        mix(&size, sizeof size);
        mix(part->data(), part->size());
    }
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(hash));
    return name;
}

struct Header {
    char magic[8];
    uint32_t format;
    uint32_t sizes[4]; // driver identity, vertex source, fragment source, binary
};

bool read_part(std::ifstream& in, uint32_t size, std::string& part)
{
    part.resize(size);
    return size == 0 || static_cast<bool>(in.read(part.data(), size));
}

} // namespace

std::filesystem::path directory()
{
    // Relative base directories are to be ignored, as if unset.
    const char* cache_home = std::getenv("XDG_CACHE_HOME");
    if (cache_home != nullptr && cache_home[0] == '/') {
        return std::filesystem::path(cache_home) / "zyndra" / "programs";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".cache" / "zyndra" / "programs";
    }
    return {};
}

GlProgram load(const std::string& vertex_source, const std::string& fragment_source)
{
    const std::filesystem::path dir = directory();
    const std::vector<GLenum> formats = offered_formats();
    if (dir.empty() || formats.empty()) {
        return {};
    }
    const std::string driver = driver_identity();
    std::ifstream in(dir / file_name_for({&driver, &vertex_source, &fragment_source}), std::ios::binary);
    Header header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::memcmp(header.magic, magic, sizeof magic) != 0) {
        return {};
    }
    for (uint32_t size : header.sizes) {
        if (size > largest_part) {
            return {};
        }
    }
    std::string stored_driver, stored_vertex, stored_fragment, binary;
    if (!read_part(in, header.sizes[0], stored_driver) || !read_part(in, header.sizes[1], stored_vertex) ||
        !read_part(in, header.sizes[2], stored_fragment) || !read_part(in, header.sizes[3], binary) ||
        stored_driver != driver || stored_vertex != vertex_source || stored_fragment != fragment_source ||
        binary.empty() || std::find(formats.begin(), formats.end(), header.format) == formats.end()) {
        return {};
    }

    GlProgram program(glCreateProgram());
    glProgramBinary(program, header.format, binary.data(), static_cast<GLsizei>(binary.size()));
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        // Refused (a damaged file, or a driver that changed without changing its names).
        return {};
    }
    return program;
}

void store(uint32_t program, const std::string& vertex_source, const std::string& fragment_source)
{
    const std::filesystem::path dir = directory();
    if (dir.empty() || offered_formats().empty()) {
        return;
    }
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || static_cast<uint32_t>(length) > largest_part) {
        return;
    }
    std::string binary(static_cast<size_t>(length), '\0');
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, binary.data());
    if (written <= 0) {
        return;
    }
    binary.resize(static_cast<size_t>(written));

    // A nearly full disk is left to what matters more (the same room the driver's cache is turned off at).
    if (!has_room_for_caches(dir)) {
        return;
    }
    const std::string driver = driver_identity();
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        return;
    }
    const std::filesystem::path final_path = dir / file_name_for({&driver, &vertex_source, &fragment_source});
    // Written aside and renamed into place, so a start running at the same time never reads half a file.
    const std::filesystem::path partial = final_path.string() + ".partial." + std::to_string(getpid());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        Header header{};
        std::memcpy(header.magic, magic, sizeof magic);
        header.format = format;
        header.sizes[0] = static_cast<uint32_t>(driver.size());
        header.sizes[1] = static_cast<uint32_t>(vertex_source.size());
        header.sizes[2] = static_cast<uint32_t>(fragment_source.size());
        header.sizes[3] = static_cast<uint32_t>(binary.size());
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        for (const std::string* part :
             {&driver, &vertex_source, &fragment_source, static_cast<const std::string*>(&binary)}) {
            out.write(part->data(), static_cast<std::streamsize>(part->size()));
        }
        out.close();
        if (!out) {
            std::filesystem::remove(partial, error);
            return;
        }
    }
    std::filesystem::rename(partial, final_path, error);
    if (error) {
        std::filesystem::remove(partial, error);
    }
}

} // namespace program_cache
