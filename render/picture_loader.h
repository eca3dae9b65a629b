#pragma once
#include <future>
#include <optional>
#include <string>

#include "render/decoded_picture.h"
#include "render/scaled_picture.h"

// Decodes pictures (JPEG or PNG) that cover a screen one at a time on a thread of their own, so the screen
// keeps drawing while a large one is read, and scales them down to what the screen shows there too. Only
// the newest request matters: one asked for while another is decoding waits for it, and requests it
// overtook are dropped.
class PictureLoader {
public:
    explicit PictureLoader(PictureSize screen) : screen(screen) {}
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

    PictureSize screen;
    std::future<DecodedPicture> decoding;
    std::string decoding_path;
    // Asked for while another was decoding.
    std::optional<std::string> next;
};
