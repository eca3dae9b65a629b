#pragma once
#include <future>
#include <optional>
#include <string>

#include "render/decoded_picture.h"

// Decodes pictures (JPEG or PNG) one at a time on a thread of their own, so a screen keeps drawing while a
// large one is read. Only the newest request matters: one asked for while another is decoding waits for
// it, and requests it overtook are dropped.
class PictureLoader {
public:
    PictureLoader() = default;
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;
    // Waits for a decode under way (one picture at most).
    ~PictureLoader();

    // Asks for the file's picture; an empty path asks for none.
    void request(std::string path);
    // The newest request's picture once it is decoded (an empty picture when the file could not be read),
    // with the path it came from; nothing while it is still being decoded or after it was taken.
    std::optional<std::pair<std::string, DecodedPicture>> take();

private:
    void start(std::string path);

    std::future<DecodedPicture> decoding;
    std::string decoding_path;
    // Asked for while another was decoding.
    std::optional<std::string> next;
};
