#pragma once
// Where the table's parts sit in the 1280 x 720 reference canvas (origin at the centre, y up, rotations in
// degrees counter-clockwise), and the picture and sound keys the table asks for.
//
// Screen positions of the seats: 0 is the local player at the bottom, 1 the left, 2 the top and 3 the right
// side of the table; play goes round 0, 1, 2, 3. Seats at 0 to 2 show their labels on the right of the
// picture and the seat at 3 (on the right edge) on the left, towards the middle.
//
// Picture keys (the art drawn at start-up must provide every one):
//   "l-2" .. "l-14", "c-2" .. "c-14", "f-2" .. "f-14", "k-2" .. "k-14"
//                       card faces by the name printed on the face; on joker-and-deuces tables the
//                       relabelled deuces ("k-15", "k-16") keep showing "k-2" and "c-2"
//   "card-back-<n>"     the back of a card in the chosen table style (cards flying to the other seats, the deck)
//   "table-felt-<n>"    the table surface behind everything, in the chosen table style (client/settings/TableStyle.h)
//   "seat-empty"        marker of an empty seat
//   "seat-frame"        the seat widget's background
//   "seat-glow"         the highlight around a seat whose turn ring runs
//   "turn-ring"         the ring that fills during a turn (drawn with a radial fill and a tint)
//   "dealer-tag"        the dealer's tag
//   "bid-bubble"        the speech label behind "I Bid 4"
//   "chip"              one chip: the flying boot label and the pot's stack use it
//   "chip-stack"        the stack of chips in the middle while the pot is not empty
//   "spades-broken"     the badge shown when spades are broken
//   "panel"             plain panel behind the header, the bid rows, the score card and the winner screen
//   "panel-dark"        the dimmed screen behind the winner screen
//   "button"            plain button face (bid numbers, "see", "nil", "continue", "exit", table buttons)
//   "button-disabled"   face of a bid button that may not be chosen
//   "avatar-0" .. "avatar-23", "avatar-default", "robot", "computer"
//                       seat pictures: a built-in avatar by number, no picture, a computer player, a seat
//                       handed to the computer
//   "gift-0" .. "gift-9" gifts flying between seats, by index into the gift list; "gift-0" also marks the
//                       seat's gift button
//   "coin", "cracker-yellow", "cracker-pink", "golden-shower"
//                       the winner screen's effects
//   "icon-chips"        the chips icon of the winner screen
// Sound keys (clips of the audio registry):
//   "card-deal"         a card leaves the deck
//   "card-land"         a card lands on the table
//   "spades-broken"     the badge appears
//   "win", "lose"       the winner screen opens
//   "blast-0" .. "blast-2"   celebration sounds of the golden shower

#include <array>

#include "engine/core/Math.h"

namespace client::layout {

using engine::Vec2;
using engine::Vec3;

inline constexpr Vec2 kCardSize{92.0f, 128.0f};            // a card at scale 1, reference pixels
inline constexpr Vec2 kSeatSize{150.0f, 150.0f};           // the seat widget's picture area

// Seat widgets, by screen position. Position 2 moves down under the banner when one is shown at the top.
inline constexpr std::array<Vec3, 4> kSeatRefs{{{-560.0f, -150.0f, 0.0f},
                                                {-540.0f, 40.0f, 0.0f},
                                                {0.0f, 215.0f, 0.0f},
                                                {540.0f, 40.0f, 0.0f}}};
inline constexpr Vec3 kPlayer3RefOrig{0.0f, 190.0f, 0.0f};     // with a banner at the top
inline constexpr Vec3 kPlayer3RefCenter{0.0f, 225.0f, 0.0f};   // without one

// The thirteen slots of the fan, slot 0 leftmost: 64 px apart, a shallow arc, tilted outwards; the outer
// cards' lower corners stay above the screen's bottom edge.
struct FanSlot {
    Vec3 position;
    float rotation = 0.0f;   // degrees about the screen axis
};
constexpr FanSlot MakeFanSlot(int i) {
    const float k = static_cast<float>(i - 6);
    return {{k * 64.0f, -244.0f - k * k * 0.55f, 0.0f}, -k * 2.0f};
}
inline constexpr std::array<FanSlot, 13> kFanSlots{MakeFanSlot(0),  MakeFanSlot(1),  MakeFanSlot(2), MakeFanSlot(3),
                                                   MakeFanSlot(4),  MakeFanSlot(5),  MakeFanSlot(6), MakeFanSlot(7),
                                                   MakeFanSlot(8),  MakeFanSlot(9),  MakeFanSlot(10), MakeFanSlot(11),
                                                   MakeFanSlot(12)};

// Table spots of the cards played from screen positions 0 to 3, then the deck (entry 4).
inline constexpr std::array<Vec3, 5> kDeckCardRefs{{{0.0f, -70.0f, 0.0f},
                                                    {-120.0f, 20.0f, 0.0f},
                                                    {0.0f, 100.0f, 0.0f},
                                                    {120.0f, 20.0f, 0.0f},
                                                    {0.0f, 20.0f, 0.0f}}};
inline constexpr std::array<float, 4> kDeckCardAngles{0.0f, 10.0f, 0.0f, -10.0f};   // the spots' own angles
inline constexpr Vec3 kCenterCardSeeRef{0.0f, -40.0f, 0.0f};   // where a dealt local card shows for a moment

inline constexpr Vec3 kPotRef{0.0f, -150.0f, 0.0f};            // the pot's figure, under the table spots
inline constexpr Vec3 kCenterChipRef{-70.0f, -150.0f, 0.0f};   // the chip stack beside it
inline constexpr Vec3 kWaitingRef{0.0f, 95.0f, 0.0f};          // the status line, above the dealt card's showing place
inline constexpr Vec3 kBrokenRef{420.0f, -150.0f, 0.0f};       // where the spades-broken badge rests

inline constexpr float kCardUpFactor = 10.0f;                  // how far a tapped card rises
inline constexpr float kTableCardScale = 0.8f;                 // a card on the table
inline constexpr float kRestoredCardScale = 0.75f;             // a card put down without animation

}  // namespace client::layout
