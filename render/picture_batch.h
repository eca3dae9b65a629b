#pragma once
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "render/decoded_picture.h"

// Decodes a list of picture files, in order, on a thread of its own, so the decoding overlaps whatever the
// caller does meanwhile (at start-up: opening the window and making the GL context). take(i) hands over
// picture i, waiting for it if it is not decoded yet; each picture is taken at most once.
class PictureBatch {
public:
    explicit PictureBatch(std::vector<std::string> paths);
    // Pictures not taken yet are dropped; one being decoded is finished first.
    ~PictureBatch();
    PictureBatch(const PictureBatch&) = delete;
    PictureBatch& operator=(const PictureBatch&) = delete;

    size_t size() const { return paths.size(); }
    DecodedPicture take(size_t index);

private:
    void decode_all();

    std::vector<std::string> paths;
    std::vector<std::promise<DecodedPicture>> promised;
    std::vector<std::future<DecodedPicture>> results;
    std::atomic<bool> abandoned{false};
    std::thread worker;
};
