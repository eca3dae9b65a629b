/*
 * Ties together a row's number, what the row lists and where its box lies. Row numbers run through
 * the built-in list and on into the library list, and a box's top is its row number times the box
 * height plus the scroll, so scrolling changes a single number. A move takes two steps: row_after
 * works out the target without changing anything, then select stores it and may scroll. A box
 * height of 0 is ruled out before each division by it.
 */
#include "screens/song_rows.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace {
// 0, 1, ... n - 1.
std::vector<size_t> counting_up(size_t n)
{
    std::vector<size_t> indices(n);
    std::iota(indices.begin(), indices.end(), size_t{0});
    return indices;
}
} // namespace

SongRows::SongRows(const SongRowsLayout& layout, size_t built_in_rows, size_t library_rows)
    : shape(layout), built_in(counting_up(built_in_rows)), library(counting_up(library_rows))
{
}

void SongRows::list(std::vector<size_t> built_in_songs, std::vector<size_t> library_entries)
{
    built_in = std::move(built_in_songs);
    library = std::move(library_entries);
    // The selection is a row number, so one that still fits may now stand for another song.
    // SongSelect::relist looks the old map up again after this.
    if (chosen >= static_cast<int>(count())) {
        chosen = -1;
    }
}

std::optional<size_t> SongRows::built_in_song(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= built_in.size()) {
        return std::nullopt;
    }
    return built_in[static_cast<size_t>(row)];
}

std::optional<size_t> SongRows::library_entry(int row) const
{
    if (row < 0 || static_cast<size_t>(row) < built_in.size() || static_cast<size_t>(row) >= count()) {
        return std::nullopt;
    }
    // With 3 built-in rows, row 5 is the third library row, library[2].
    return library[static_cast<size_t>(row) - built_in.size()];
}

void SongRows::wheel(float notches)
{
    const bool long_list = !library.empty() && shape.box_height > 0.f;
    scroll += notches * (long_list ? shape.box_height / 2.f : 1.f);
}

float SongRows::top_of(int row) const { return scroll + static_cast<float>(row) * shape.box_height; }

vec2 SongRows::centre_of(int row) const
{
    return {shape.screen_width - shape.right_margin - shape.box_width / 2.f, top_of(row) + shape.box_height / 2.f};
}

BoundingBox SongRows::box_of(int row) const
{
    const float right = shape.screen_width - shape.right_margin;
    const float top = top_of(row);
    return {right - shape.box_width, top, right, top + shape.box_height};
}

int SongRows::row_at(vec2 point) const
{
    const float right = shape.screen_width - shape.right_margin;
    if (shape.box_height <= 0.f || point.x < right - shape.box_width || point.x > right) {
        return -1;
    }
    const float offset = point.y - scroll;
    if (offset < 0.f) {
        return -1;
    }
    // At scroll -350 with boxes 200 high, a point at y 100 gives 450 / 200, so row 2. The
    // comparison is made in float before the cast, so a point far below the list cannot overflow
    // the int.
    const float row = std::floor(offset / shape.box_height);
    return row < static_cast<float>(count()) ? static_cast<int>(row) : -1;
}

SongRows::Range SongRows::on_screen() const
{
    if (shape.box_height <= 0.f) {
        return {};
    }
    // A row is on the screen while its box's bottom is below the screen's top and its top above the bottom.
    const float rows = static_cast<float>(count());
    // With a screen 900 high, boxes 200 high and scroll -350, first is floor(1.75) = 1 and end is
    // ceil(6.25) = 7. Taking first as the lower bound of end keeps the range empty, not reversed,
    // when the whole list is scrolled away.
    const float first = std::clamp(std::floor(-scroll / shape.box_height), 0.f, rows);
    const float end = std::clamp(std::ceil((shape.screen_height - scroll) / shape.box_height), first, rows);
    return {static_cast<int>(first), static_cast<int>(end)};
}

size_t SongRows::most_on_screen() const
{
    // The 2 covers rows cut off at the top and bottom: 900 / 200 gives 4, yet at scroll -150 six
    // rows show. SongSelect sizes its pool of library boxes by this, so a smaller figure would
    // leave rows undrawn.
    return shape.box_height > 0.f ? static_cast<size_t>(shape.screen_height / shape.box_height) + 2 : 0;
}

int SongRows::page() const
{
    return shape.box_height > 0.f ? std::max(1, static_cast<int>(shape.screen_height / shape.box_height)) : 1;
}

bool SongRows::select(int row, bool into_view)
{
    if (count() == 0) {
        return false;
    }
    // The list is known not to be empty here, which clamp needs: its upper bound may not be below
    // 0.
    row = std::clamp(row, 0, static_cast<int>(count()) - 1);
    if (into_view) {
        bring_into_view(row);
    }
    const bool changed = row != chosen;
    chosen = row;
    return changed;
}

int SongRows::row_after(Move move) const
{
    if (count() == 0) {
        return -1;
    }
    const int last = static_cast<int>(count()) - 1;
    int row = 0;
    switch (move) {
    case Move::up: row = chosen - 1; break;
    case Move::down: row = chosen + 1; break;
    case Move::page_up: row = chosen - page(); break;
    case Move::page_down: row = chosen + page(); break;
    case Move::home: row = 0; break;
    case Move::end: row = last; break;
    }
    // Before any selection chosen is -1: up gives -2, which becomes 0, and a page of 4 down gives
    // row 3.
    return std::clamp(row, 0, last);
}

void SongRows::bring_into_view(int row)
{
    if (shape.box_height <= 0.f) {
        return;
    }
    const float top = top_of(row);
    if (top < 0.f) {
        scroll -= top;
    } else if (top + shape.box_height > shape.screen_height) {
        // A box 200 high with its top at 850 on a screen 900 high hangs over by 150, so the scroll
        // drops by 150.
        scroll -= top + shape.box_height - shape.screen_height;
    }
}
