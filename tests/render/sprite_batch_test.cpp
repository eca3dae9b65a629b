/*
 * Draws small pictures through a sprite batch and checks the pixels that reach the frame and the
 * draw calls they took. The fixture makes textures and sprites and keeps them alive for the test;
 * sprites are handed over with draw(), the batch is flushed, and the rise of its draw_calls()
 * counter is the cost. Pictures of one texture may share a draw as long as no overlap with another
 * texture's picture changes its outcome. The last tests compare a ring with its whole quad, nest
 * one batch in another and run a batch without its shaders.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "render/decoded_picture.h"
#include "render/sprite.h"
#include "render/sprite_batch.h"
#include "render/text_renderer.h"
#include "support/gl_test.h"
#include "support/std_capture.h"

namespace {

constexpr Rgb red{255, 0, 0};
constexpr Rgb blue{0, 0, 255};
// What SetUp's clear leaves behind: 0.2 of 255 is 51 in each channel. A probe that finds it shows
// that nothing was drawn there.
constexpr Rgb clear_grey{51, 51, 51};
using Rgba = std::array<int, 4>;

class SpriteBatchTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        clear(0.2f, 0.2f, 0.2f);
    }

    // A picture made on the spot, each texel's colour given by `texel(x, y)`.
    Texture& texture(int w, int h, const std::function<Rgba(int, int)>& texel)
    {
        DecodedPicture picture;
        picture.width = w;
        picture.height = h;
        // Four bytes a texel, rows packed without padding: in a 20 wide picture texel (3, 1)
        // starts at byte (20 + 3) * 4 = 92. The buffer passes to the picture at the reset below,
        // so it is not freed here.
        auto* pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(w * h * 4)));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgba c = texel(x, y);
                unsigned char* p = pixels + (y * w + x) * 4;
                // Stored blue first, as decoded pictures are.
                p[0] = static_cast<unsigned char>(c[2]);
                p[1] = static_cast<unsigned char>(c[1]);
                p[2] = static_cast<unsigned char>(c[0]);
                p[3] = static_cast<unsigned char>(c[3]);
            }
        }
        picture.pixels.reset(pixels);
        // Held by pointer, so the reference returned stays good when later calls make the vector
        // grow.
        textures.push_back(std::make_unique<Texture>());
        EXPECT_TRUE(textures.back()->upload(picture));
        return *textures.back();
    }
    Texture& solid(Rgb c)
    {
        return texture(20, 20, [&](int, int) { return Rgba{c[0], c[1], c[2], 255}; });
    }

    Sprite& sprite(Texture& picture, vec2 position, vec2 scale = {1.f, 1.f}, float rotation = 0.f)
    {
        // The sprite keeps the texture's address, not a copy of its pixels. Like the textures,
        // sprites are held by pointer: tests collect their addresses while still adding more.
        sprites.push_back(std::make_unique<Sprite>(&picture));
        Sprite& made = *sprites.back();
        EXPECT_TRUE(made.init());
        made.set_position(position);
        made.set_scale(scale);
        made.set_rotation(rotation);
        return made;
    }

    // Draws the sprites handed over since the last call; the draw calls that took.
    uint64_t draw_frame(const std::vector<Sprite*>& list)
    {
        // Whatever was queued earlier is drawn before the counter is read, so it is not charged to
        // this list.
        flush_drawing();
        const uint64_t before = batch->draw_calls();
        for (Sprite* s : list) {
            s->draw(projection);
        }
        // Handing a sprite over may only queue it; without this flush the count would miss the
        // draws still waiting.
        flush_drawing();
        return batch->draw_calls() - before;
    }

    const mat3 projection = projection_2D(width, height);
    // Declared before the sprites, so destroyed after them: no sprite outlives a texture made
    // here.
    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<std::unique_ptr<Sprite>> sprites;
};

TEST_F(SpriteBatchTest, OverlappingPicturesKeepTheirOrderAndTheOthersShareDraws)
{
    Texture& r = solid(red);
    Texture& b = solid(blue);
    struct Placed {
        Texture* picture;
        float x;
    };
    struct Probe {
        int x;
        Rgb colour;
    };
    struct Case {
        const char* what;
        std::vector<Placed> pictures; // 20 px squares at y 100, handed over in this order
        uint64_t draws;
        std::vector<Probe> probes;
    };
    // A square at x covers x - 10 to x + 9, so squares 10 apart overlap and squares 50 apart do
    // not. In the third case the red at 300 touches nothing and joins the first red, and the blue
    // at 500 joins the blue at 110. The red at 115 lies on that blue and must come after it: red,
    // blue, red makes 3 draws. Its probes show the layers: 103 is blue over the first red, 108 is
    // the last red over the blue.
    const Case cases[] = {
        {"apart, the textures taking turns",
         {{&r, 100}, {&b, 150}, {&r, 200}, {&b, 250}, {&r, 300}, {&b, 350}},
         2,
         {{100, red}, {150, blue}, {300, red}, {350, blue}}},
        {"each on the one before",
         {{&r, 100}, {&b, 110}, {&r, 120}, {&b, 130}},
         4,
         {{105, blue}, {115, red}, {125, blue}, {135, blue}}},
        {"a picture apart joins the run of its texture",
         {{&r, 100}, {&b, 110}, {&r, 300}, {&b, 500}, {&r, 115}},
         3,
         {{95, red}, {103, blue}, {108, red}, {122, red}, {300, red}, {500, blue}}},
        {"same texture overlapping: one draw, in order", {{&r, 100}, {&r, 110}, {&r, 120}}, 1, {{110, red}}},
    };
    for (const Case& c : cases) {
        // The cases use the same row of the screen, so the squares of the one before have to go
        // first.
        clear(0.2f, 0.2f, 0.2f);
        std::vector<Sprite*> list;
        for (const Placed& p : c.pictures) {
            list.push_back(&sprite(*p.picture, {p.x, 100.f}));
        }
        EXPECT_EQ(draw_frame(list), c.draws) << c.what;
        for (const Probe& probe : c.probes) {
            EXPECT_TRUE(near_rgb(pixel(probe.x, 100), probe.colour)) << c.what << " at x " << probe.x;
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
    }
}

TEST_F(SpriteBatchTest, AVeryBusyFrameIsDrawnInTheOrderItCame)
{
    // More pictures than are worth sorting: a draw per change of texture, the last on top.
    Texture& r = solid(red);
    Texture& b = solid(blue);
    std::vector<Sprite*> list;
    // Fifty columns, 25 px apart, used again and again: 4000 red squares fill them, then 1000 blue
    // ones cover them all.
    for (int i = 0; i < 5000; ++i) {
        list.push_back(&sprite(i < 4000 ? r : b, {100.f + static_cast<float>(i % 50) * 25.f, 100.f}));
    }
    // One more red on the first column. In order of arrival that is red, blue, red: 3 draws.
    // Column 100 must end red and column 125, which this square does not reach, must stay blue.
    list.push_back(&sprite(r, {100.f, 100.f}));
    EXPECT_EQ(draw_frame(list), 3u);
    EXPECT_TRUE(near_rgb(pixel(100, 100), red));
    EXPECT_TRUE(near_rgb(pixel(125, 100), blue));
}

TEST_F(SpriteBatchTest, TextIsOneDrawPerGlyphSetBetweenPictures)
{
    TextRenderer text("Exo2-Light.ttf", 48);
    Texture& r = solid(red);
    // Starts the count from an empty queue, since draw_frame() is not used here: boxes and text
    // are handed over in turn.
    flush_drawing();
    const uint64_t before = batch->draw_calls();
    for (int i = 0; i < 6; ++i) {
        // A box and its label beside it, as a menu draws them.
        sprite(r, {100.f, 60.f + 100.f * static_cast<float>(i)}).draw(projection);
        text.set_position({200.f, 80.f + 100.f * static_cast<float>(i)});
        text.draw_text(projection, "Label " + std::to_string(i));
    }
    flush_drawing();
    // Six boxes in one draw and all the glyphs in another, although they arrived alternately: the
    // boxes end at x 109 and the labels start near 200, so none overlap.
    EXPECT_EQ(batch->draw_calls() - before, 2u);
    EXPECT_TRUE(near_rgb(pixel(100, 560), red));
    // Glyph edges are soft and their exact place depends on the font, so bright pixels are counted
    // along one row through the last label instead of probing a single point. The background's red
    // is 51, well under 150.
    int ink = 0;
    for (int x = 200; x < 400; ++x) {
        ink += pixel(x, 565)[0] > 150 ? 1 : 0;
    }
    EXPECT_GT(ink, 10) << "the last label is drawn";
}

TEST_F(SpriteBatchTest, ARingLooksAsItsWholeQuadWould)
{
    // Soft bands of colour around a clear middle, clear corners, and colour that reaches the edges.
    Texture& ring = texture(140, 140, [](int x, int y) {
        // Distance from the middle of the picture: texel centres run from 0 to 139, so the middle
        // is 69.5.
        const float r = std::hypot(static_cast<float>(x) - 69.5f, static_cast<float>(y) - 69.5f);
        // Alpha peaks at radius 60 and fades both ways. It is 0 in the middle and in the corners
        // (radius about 98), but still about 26 of 255 where the ring meets the middle of an edge,
        // so an outline that cut the edges short would show.
        const float a = std::exp(-(r - 60.f) * (r - 60.f) / 40.f);
        return Rgba{255, static_cast<int>(128.f + 127.f * std::sin(r)), x % 256, static_cast<int>(255.f * a)};
    });
    // Without a ring outline both drawings below would be the same whole quad and the comparison
    // would prove nothing.
    ASSERT_FALSE(ring.outline.ring.empty());
    std::vector<Sprite*> list;
    // Plain, enlarged and turned, mirrored with unequal scales, and shrunk: the outline has to
    // follow each of these transforms.
    for (const auto& [position, scale, rotation] :
         {std::tuple{vec2{200.f, 200.f}, vec2{1.f, 1.f}, 0.f}, std::tuple{vec2{500.f, 300.f}, vec2{1.37f, 1.37f}, 0.3f},
          std::tuple{vec2{900.f, 300.f}, vec2{-2.f, 1.5f}, 0.f},
          std::tuple{vec2{1300.f, 500.f}, vec2{0.6f, 0.6f}, 2.f}}) {
        list.push_back(&sprite(ring, position, scale, rotation));
        list.back()->drawn_as_ring = true;
    }
    // Behind them, something to blend with.
    Texture& backdrop = texture(64, 64, [](int x, int y) { return Rgba{x * 4, y * 4, 128, 255}; });
    Sprite& behind = sprite(backdrop, {800.f, 450.f}, {25.f, 14.f});

    // First in the list, so the rings blend over it. Scaled, it is 1600 by 896 px and lies under
    // all four.
    list.insert(list.begin(), &behind);
    draw_frame(list);
    const std::vector<unsigned char> as_ring = frame_rgb();

    const PictureOutline outline = ring.outline;
    ring.outline = PictureOutline{}; // the whole quad, as every picture was drawn before outlines
    // The second drawing must start from the same background as the first, or the rings would
    // blend over themselves outside the backdrop.
    clear(0.2f, 0.2f, 0.2f);
    draw_frame(list);
    const std::vector<unsigned char> whole = frame_rgb();
    ring.outline = outline;

    int largest = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        largest = std::max(largest, std::abs(int{whole[i]} - int{as_ring[i]}));
    }
    // One step of rounding per channel is allowed, as the blend may round differently when the
    // shape is cut into other triangles.
    EXPECT_LE(largest, 1);
}

TEST_F(SpriteBatchTest, ABatchMadeInsideAnotherIsCurrentUntilItGoes)
{
    {
        SpriteBatch inner;
        // Making a batch is enough to make it the current one; its destruction has to give the
        // place back to the fixture's batch.
        EXPECT_EQ(SpriteBatch::current(), &inner);
    }
    EXPECT_EQ(SpriteBatch::current(), batch.get());
}

TEST_F(SpriteBatchTest, WithoutItsShadersABatchSaysSoAndDrawsNothing)
{
    batch.reset(); // the program is shared while any batch holds it
    // Away from the working folder, the shaders are no longer found by the new batch.
    std::filesystem::current_path(scratch_dir());
    // Begun before the batch is made, since the message may come from its constructor.
    StdCapture err(STDERR_FILENO);
    {
        SpriteBatch lost;
        EXPECT_FALSE(lost.is_ready());
        Texture& r = solid(red);
        EXPECT_TRUE(sprite(r, {100.f, 100.f}).init()) << "drawables need no GL of their own";
        sprites.back()->draw(projection);
        lost.flush();
        EXPECT_EQ(lost.draw_calls(), 0u);
        // The sprite is dropped, not kept waiting: a batch that can never draw would otherwise
        // only grow.
        EXPECT_EQ(lost.pending(), 0u);
    }
    EXPECT_NE(err.finish().find("The sprite batch has no program"), std::string::npos);
    // The fixture's batch was reset above and the lost one is gone, so there is none to go back
    // to.
    EXPECT_EQ(SpriteBatch::current(), nullptr);
    EXPECT_TRUE(near_rgb(pixel(100, 100), clear_grey));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
