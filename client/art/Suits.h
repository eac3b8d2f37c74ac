#pragma once
// The four suit marks as shapes, so that the suits differ by outline and not by colour alone. The card
// letters map to suits as l hearts, c diamonds, f clubs, k spades.

#include "client/art/ArtKit.h"

namespace client::art {

enum class Suit { Hearts, Diamonds, Clubs, Spades };

Suit SuitOfLetter(char letter);                    // 'l', 'c', 'f', 'k'; anything else: spades
bool IsRed(Suit suit);
Color SuitColor(Suit suit);
// The mark `size` texels tall centred on `centre`; `upside_down` turns it half a circle (lower card half).
Shape SuitShape(Suit suit, Vec2 centre, float size, bool upside_down = false);

}  // namespace client::art
