/*
 * Pads the score with leading zeros, so 1234 reads "000001234".
 */
#include "game/run.h"

#include <iomanip>
#include <sstream>

std::string Run::format_score() const
{
    std::ostringstream digits;
    digits << std::setw(9) << std::setfill('0') << static_cast<uint32_t>(score);
    return digits.str();
}
