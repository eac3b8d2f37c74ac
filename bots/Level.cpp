/*
 * Turns policies into names and back; ParsePolicy compares against PolicyName, so each spelling is
 * kept once, but a new policy must also join its list.
 */
#include "bots/Level.h"

namespace bots {

std::string_view PolicyName(Policy policy) {
    switch (policy) {
        case Policy::random: return "random";
        case Policy::legacy: return "legacy";
        case Policy::easy: return "easy";
        case Policy::hard: return "hard";
    }
    return "hard";
}

std::optional<Policy> ParsePolicy(std::string_view name) {
    for (Policy p : {Policy::random, Policy::legacy, Policy::easy, Policy::hard}) {
        if (PolicyName(p) == name) return p;
    }
    return std::nullopt;
}

}  // namespace bots
