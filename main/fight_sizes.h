#pragma once
#include <memory>

class TextureCatalogue;

// The sizes of the game's pictures, which a fight played without a window measures its collisions by (the
// pictures under the working folder). Null, with the picture named on standard error, when one the fight
// needs cannot be read: nothing would ever touch anything.
std::unique_ptr<TextureCatalogue> fight_sizes();
