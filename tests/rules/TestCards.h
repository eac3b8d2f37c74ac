// Hands written as card names in tests.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rules/Card.h"

namespace rules::test {

inline Card C(const char* name) {
    const auto card = ParseCard(name);
    EXPECT_TRUE(card.has_value()) << name;
    return card.value_or(Card{});
}

inline std::vector<Card> Hand(std::initializer_list<const char*> names) {
    std::vector<Card> hand;
    for (const char* name : names) hand.push_back(C(name));
    return hand;
}

inline std::string Names(const std::vector<Card>& cards) {
    std::string text;
    for (const Card& card : cards) text += (text.empty() ? "" : " ") + CardName(card);
    return text;
}

}  // namespace rules::test
