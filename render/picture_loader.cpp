/*
 * Keeps at most one decode running and one path waiting. take() polls without blocking and is also
 * what starts a waiting path, so requests move on only while it is called.
 */
#include "render/picture_loader.h"

#include <chrono>

PictureLoader::~PictureLoader()
{
    if (decoding.valid()) {
        decoding.wait();
    }
}

void PictureLoader::request(std::string path)
{
    if (decoding.valid()) {
        next = std::move(path);
        return;
    }
    start(std::move(path));
}

void PictureLoader::start(std::string path)
{
    decoding_path = path;
    if (path.empty()) {
        // An already fulfilled future lets the next take() deliver the empty picture by the usual
        // route.
        std::promise<DecodedPicture> none;
        decoding = none.get_future();
        none.set_value(DecodedPicture{});
        return;
    }
    decoding = std::async(std::launch::async, [path = std::move(path), screen = screen] {
        return scaled_to_cover(DecodedPicture::from_file(path), screen);
    });
}

std::optional<std::pair<std::string, DecodedPicture>> PictureLoader::take()
{
    if (!decoding.valid() || decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return std::nullopt;
    }
    DecodedPicture picture = decoding.get();
    if (next) {
        // Overtaken while it was decoded: what is wanted now is the newer one.
        std::string wanted = std::move(*next);
        next.reset();
        // When a, b and a again are requested in turn, the finished a is still wanted and is not
        // decoded twice.
        if (wanted != decoding_path) {
            start(std::move(wanted));
            return std::nullopt;
        }
    }
    return std::make_pair(decoding_path, std::move(picture));
}
