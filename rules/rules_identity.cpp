#include "rules/rules_identity.h"

#include <cstdio>

#include "player_files/replay.h"
#include "rules_checksum.h"

namespace {
// Raise by one whenever a change alters what a play's inputs make of it without changing a number in the
// rules' sources, then record the golden replays again.
constexpr uint32_t rules_version = 1;
} // namespace

RulesIdentity current_rules() { return {rules_version, rules_checksum}; }

std::string identity_text(RulesIdentity rules)
{
    char text[24];
    std::snprintf(text, sizeof text, "%u.%08x", static_cast<unsigned>(rules.version),
                  static_cast<unsigned>(rules.checksum));
    return text;
}

RulesIdentity rules_of(const Replay& replay) { return {replay.rules_version, replay.rules_checksum}; }

void stamp_rules(Replay& replay)
{
    const RulesIdentity rules = current_rules();
    replay.rules_version = rules.version;
    replay.rules_checksum = rules.checksum;
}
