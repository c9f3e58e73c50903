// The rules of a round (see Round.h).
#include "Round.h"

#include <cstdio>
#include <utility>

namespace Pairs {

void Round::Deal(const std::function<int(int n)>& below) {
    *this = Round();
    // Integer halving deals the faces in pairs before the shuffle: cards 0 and 1 get face 0, cards
    // 22 and 23 get face 11.
    for (int i = 0; i < kCards; ++i) faces[i] = i / 2;
    // Fisher-Yates, drawing from the end, so every order is equally likely.
    for (int i = kCards - 1; i > 0; --i) std::swap(faces[i], faces[below(i + 1)]);
}

Round::Flip Round::TurnUp(int index) {
    if (index < 0 || index >= kCards || Won()) return Flip::Ignored;
    // A showing miss is cleared before the state check below. Its own two cards are excepted, so
    // turning one of them again finds it still Up and is ignored, and the countdown goes on.
    if (missCountdown > 0 && index != missA && index != missB) TurnMissDown();
    if (states[index] != Card::Down) return Flip::Ignored;
    started = true;
    states[index] = Card::Up;
    if (firstUp < 0) {
        firstUp = index;
        return Flip::First;
    }
    ++moves;
    // Emptying firstUp here, before the faces are compared, lets the next card start a new pair
    // after a match and a miss alike.
    const int other = std::exchange(firstUp, -1);
    if (faces[other] == faces[index]) {
        states[other] = states[index] = Card::Matched;
        ++pairsFound;
        return Flip::Match;
    }
    missA = other, missB = index, missCountdown = kMissShowUpdates;
    return Flip::Miss;
}

void Round::TurnMissDown() {
    states[missA] = states[missB] = Card::Down;
    missA = missB = -1;
    missCountdown = 0;
}

void Round::Update() {
    if (started && !Won()) ++updates;
    if (missCountdown > 0 && --missCountdown == 0) TurnMissDown();
}

uint32_t Round::Hash() const {
    uint32_t hash = 2166136261u;
    auto add = [&hash](int value) {
        for (int shift = 0; shift < 32; shift += 8) hash = (hash ^ ((static_cast<uint32_t>(value) >> shift) & 255)) * 16777619u;
    };
    for (int i = 0; i < kCards; ++i) add(faces[i]), add(static_cast<int>(states[i]));
    for (int value : {firstUp, missA, missB, missCountdown, updates, moves, pairsFound, started ? 1 : 0}) add(value);
    return hash;
}

std::string Round::ClockText(int updates) {
    // At 100 updates a second, ten make a tenth: 12345 updates are 1234 tenths, shown as 2:03.4.
    const int tenths = updates / 10;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

}  // namespace Pairs
