#pragma once
#include <cstdint>
#include <string>

struct Replay;

// Which rules a play was made by. Two builds with the same identity make the same play of the same inputs,
// bit for bit; a replay is played again only by the rules it names.
struct RulesIdentity {
    // Raised by hand whenever what inputs make of a play changes in a way the checksum cannot see (a rule's
    // logic, not one of its figures).
    uint32_t version = 0;
    // Of the numbers in the rules' sources (every constant and collision size), made by the build.
    uint32_t checksum = 0;

    friend bool operator==(const RulesIdentity&, const RulesIdentity&) = default;
};

// The rules of this build.
RulesIdentity current_rules();
// "<version>.<checksum, 8 hex digits>", "3.0a1b2c3d"; a replay older than identities has "0.00000000".
std::string identity_text(RulesIdentity rules);
// The rules a replay names.
RulesIdentity rules_of(const Replay& replay);
// Names this build's rules in a replay.
void stamp_rules(Replay& replay);
