// What an option may hold, as the settings file and the options screen both apply it.
#include <optional>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "player_files/option_rules.h"

namespace {

// A value moves by a signed count of steps and is then held to the rule's range. The rows show
// steps of 5 for both rules: 50 and one step make 55, 0 and minus two make -10. A volume of 97
// would reach 102 and stops at 100.
TEST(OptionRulesTest, NumbersStayInTheirRangesAndMoveByTheirSteps)
{
    struct Case {
        const char* what;
        NumberRule rule;
        int value;
        // May be more than one and of either sign: 295 and 100 steps of 5 would make 795, and the
        // answer must still be 300.
        int steps;
        int moved;
    };
    const Case cases[] = {
        {"a volume up a step", volume_rule, 50, 1, 55},
        {"a volume down from the top", volume_rule, 100, -1, 95},
        {"a volume held at its top", volume_rule, 100, 1, 100},
        {"a volume held at its bottom", volume_rule, 0, -3, 0},
        {"a volume off the steps lands on the end", volume_rule, 97, 1, 100},
        {"the offset down into the negative", offset_rule, 0, -2, -10},
        {"the offset held at its bottom", offset_rule, -300, -1, -300},
        {"the offset far past its top", offset_rule, 295, 100, 300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rule.moved(c.value, c.steps), c.moved) << c.what;
    }
    // Both ends belong to the range. Unlike a move, this check only answers yes or no and changes
    // no number.
    EXPECT_TRUE(volume_rule.allows(0));
    EXPECT_TRUE(volume_rule.allows(100));
    EXPECT_FALSE(volume_rule.allows(101));
    EXPECT_FALSE(volume_rule.allows(-1));
    EXPECT_TRUE(offset_rule.allows(-300));
    EXPECT_FALSE(offset_rule.allows(301));
    // A number read from a file may be far outside an int.
    EXPECT_FALSE(offset_rule.allows(int64_t{1} << 40));
    // Cut down to 32 bits this number would be 50, a good volume, and the 1 << 40 above would be
    // 0, a good offset. Both are refused only if the comparison is made on the full 64 bits.
    EXPECT_FALSE(volume_rule.allows(-(int64_t{1} << 40) + 50));
}

// Each row asks whether a key may go into one slot of one action. No answer means it may;
// otherwise the refusal carries a reason and, for a key already taken, the action that holds it.
TEST(OptionRulesTest, AKeyMayDoOneActionInOneSlotAndNeedsANameAndNoJobOfItsOwn)
{
    KeyBindings keys = KeyBindings::defaults(); // J I L K, the arrows, A D, Left Shift, E, H
    struct Case {
        const char* what;
        KeyAction action;
        size_t slot;
        int key;
        std::optional<KeyRefusal::Why> refused;
        // Compared only when the refusal is `taken`. The other rows leave the default, which means
        // nothing there.
        KeyAction holder = KeyAction::left;
    };
    const Case cases[] = {
        {"a free letter", KeyAction::left, 0, GLFW_KEY_Q, std::nullopt},
        {"a free key in the second slot", KeyAction::dash, 1, GLFW_KEY_RIGHT_SHIFT, std::nullopt},
        {"the key already in that slot", KeyAction::left, 0, GLFW_KEY_J, std::nullopt},
        {"the action's own other key", KeyAction::left, 1, GLFW_KEY_J, KeyRefusal::Why::taken, KeyAction::left},
        {"another action's key", KeyAction::left, 0, GLFW_KEY_K, KeyRefusal::Why::taken, KeyAction::down},
        {"another action's second key", KeyAction::ultimate, 1, GLFW_KEY_UP, KeyRefusal::Why::taken, KeyAction::up},
        {"A steers left", KeyAction::left, 0, GLFW_KEY_A, KeyRefusal::Why::taken, KeyAction::steer_left},
        {"D steers right", KeyAction::right, 1, GLFW_KEY_D, KeyRefusal::Why::taken, KeyAction::steer_right},
        {"a steering key of the other side", KeyAction::steer_left, 0, GLFW_KEY_D, KeyRefusal::Why::taken,
         KeyAction::steer_right},
        {"a free key to steer", KeyAction::steer_right, 1, GLFW_KEY_RIGHT_BRACKET, std::nullopt},
        {"Space goes on", KeyAction::ultimate, 0, GLFW_KEY_SPACE, KeyRefusal::Why::fixed},
        {"R resets", KeyAction::dash, 0, GLFW_KEY_R, KeyRefusal::Why::fixed},
        {"P shows the hitboxes", KeyAction::leave, 0, GLFW_KEY_P, KeyRefusal::Why::fixed},
        {"comma slows down", KeyAction::up, 0, GLFW_KEY_COMMA, KeyRefusal::Why::fixed},
        {"period speeds up", KeyAction::up, 0, GLFW_KEY_PERIOD, KeyRefusal::Why::fixed},
        {"Escape, which has no name to bind it by", KeyAction::up, 0, GLFW_KEY_ESCAPE, KeyRefusal::Why::unnamed},
        // The quick retry is held through a pause: it must leave the panel its keys.
        {"Enter for the quick retry", KeyAction::quick_retry, 0, GLFW_KEY_ENTER, KeyRefusal::Why::pause_panel},
        {"Tab for the quick retry", KeyAction::quick_retry, 1, GLFW_KEY_TAB, KeyRefusal::Why::pause_panel},
        {"Down for the quick retry", KeyAction::quick_retry, 0, GLFW_KEY_DOWN, KeyRefusal::Why::pause_panel},
        {"Enter for another action", KeyAction::dash, 1, GLFW_KEY_ENTER, std::nullopt},
        {"a key without a name", KeyAction::left, 0, GLFW_KEY_WORLD_1, KeyRefusal::Why::unnamed},
        {"no key at all", KeyAction::left, 0, 0, KeyRefusal::Why::unnamed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The loop only asks and never assigns to `keys`, so the rows are judged against the same
        // defaults and their order does not matter.
        const std::optional<KeyRefusal> refusal = binding_refusal(keys, c.action, c.slot, c.key);
        // Ends the test on a mismatch: `*c.refused` below is read on the strength of `refusal`
        // having a value, so both must agree first.
        ASSERT_EQ(refusal.has_value(), c.refused.has_value());
        if (refusal) {
            EXPECT_EQ(refusal->why, *c.refused);
            if (refusal->why == KeyRefusal::Why::taken) {
                EXPECT_EQ(refusal->holder, c.holder);
            }
        }
    }
    // A key set free by a change may be taken at once, the steering keys as any other.
    keys.of(KeyAction::down) = {GLFW_KEY_S, GLFW_KEY_DOWN};
    // The table refused this same K for this same slot, as the key of `down`. With `down` now on S
    // and the down arrow nobody holds it.
    EXPECT_FALSE(binding_refusal(keys, KeyAction::left, 0, GLFW_KEY_K));
    // The 0 in the second slot is what the table calls no key at all. F takes the place of A,
    // which the table refused as a steering key.
    keys.of(KeyAction::steer_left) = {GLFW_KEY_F, 0};
    EXPECT_FALSE(binding_refusal(keys, KeyAction::left, 0, GLFW_KEY_A));
}

} // namespace
