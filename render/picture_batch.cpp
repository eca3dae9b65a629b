/*
 * One worker thread goes through the paths in order and fulfils a promise for each, while take()
 * blocks on the matching future.
 */
#include "render/picture_batch.h"

#include <utility>

PictureBatch::PictureBatch(std::vector<std::string> paths_to_decode) : paths(std::move(paths_to_decode))
{
    promised.resize(paths.size());
    results.reserve(paths.size());
    for (auto& promise : promised) {
        results.push_back(promise.get_future());
    }
    // Started last, because the worker uses the paths and promises at once.
    worker = std::thread([this] { decode_all(); });
}

PictureBatch::~PictureBatch()
{
    abandoned = true;
    worker.join();
}

void PictureBatch::decode_all()
{
    for (size_t i = 0; i < paths.size(); ++i) {
        // A batch dropped early (the window could not be made) stops at the next picture.
        promised[i].set_value(abandoned ? DecodedPicture{} : DecodedPicture::from_file(paths[i]));
    }
}

DecodedPicture PictureBatch::take(size_t index)
{
    // get() empties a future, so a second take of the same index ends here.
    if (index >= results.size() || !results[index].valid()) {
        return {};
    }
    return results[index].get();
}
