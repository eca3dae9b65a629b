#pragma once
#include <cstddef>
#include <optional>
#include <vector>

#include "geometry/math.h"

// Where song select's column of boxes lies on the screen: one box per row, stacked from the top of the
// screen (scrolled), their right edges a margin in from the screen's.
struct SongRowsLayout {
    float screen_width = 0.f;
    float screen_height = 0.f;
    // Every row's box is the song box picture's size; 0 by 0 without the picture, when no row can be shown.
    float box_width = 0.f;
    float box_height = 0.f;
    // Between the column's right edge and the screen's.
    float right_margin = 16.f;
};

// Song select's rows as plain numbers: the listed built-in songs' rows first, then one row per listed library
// entry; which one is selected, how far the column is scrolled, and where each row's box lies. The screen
// draws the boxes where this puts them.
class SongRows {
public:
    // The moves the keys and the pad make.
    enum class Move { up, down, page_up, page_down, home, end };

    // The rows that are on the screen (some maybe in part): first up to, not including, end.
    struct Range {
        int first = 0;
        int end = 0;
        bool operator==(const Range&) const = default;
    };

    SongRows() = default;
    // Lists every song: built-in song i is row i, library entry i the i-th row after them.
    SongRows(const SongRowsLayout& layout, size_t built_in_rows, size_t library_rows);

    const SongRowsLayout& layout() const { return shape; }
    size_t count() const { return built_in.size() + library.size(); }
    // Lists these built-in songs (indices into the song table) and then these library entries (indices into
    // the library's), in the order given. A selection past the new list's end is dropped; the scroll stays.
    void list(std::vector<size_t> built_in_songs, std::vector<size_t> library_entries);

    // The library's rows follow the built-in ones.
    int first_library_row() const { return static_cast<int>(built_in.size()); }
    // The index into the song table of a built-in row, or none for any other row.
    std::optional<size_t> built_in_song(int row) const;
    // The index into the library's entries of a library row, or none for any other row.
    std::optional<size_t> library_entry(int row) const;

    // How far the column has been scrolled (positive: down). It is not held to the list: the wheel may
    // scroll every row off the screen.
    float scroll = 0.f;
    // A wheel's turn of `notches` (positive: down): a unit a notch for the built-in songs alone, half a
    // box a notch once the library lists any.
    void wheel(float notches);

    // The top edge of a row's box, and its centre and rectangle.
    float top_of(int row) const;
    vec2 centre_of(int row) const;
    BoundingBox box_of(int row) const;
    // The row whose box holds the point (each box takes its top and side edges, the next row its bottom
    // edge), or -1.
    int row_at(vec2 point) const;
    Range on_screen() const;
    // The most rows that are ever on the screen at once, counting those only partly on it.
    size_t most_on_screen() const;
    // The rows Page Up and Page Down move: as many whole boxes as the screen holds, at least one.
    int page() const;

    // The selected row, or -1 before any is.
    int selected() const { return chosen; }
    // Selects a row, clamped to the list, and with `into_view` scrolls just enough to show its box whole.
    // Does nothing on an empty list. True when the selection changed.
    bool select(int row, bool into_view);
    // The row a move goes to from the selected one, within the list (-1 on an empty list). Before any
    // selection down, up and page up go to the first row, and page down a page less one down.
    int row_after(Move move) const;
    // Scrolls just enough to show a row's box whole: its top at the screen's top when it is above, its
    // bottom at the screen's bottom when it is below.
    void bring_into_view(int row);

private:
    SongRowsLayout shape;
    // What each row lists, in order.
    std::vector<size_t> built_in;
    std::vector<size_t> library;
    int chosen = -1;
};
