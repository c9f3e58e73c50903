// One round of Pairs as rules only: 24 cards dealt face down, two turned up
// at a time, a pair that matches stays up, a pair that does not turns back
// after a short look. Time is counted in logic updates, never read from a
// clock, so a recorded demo replays a round to the same hundredth.
// Nothing here knows the framework: the tests drive it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Pairs {

class Round {
public:
    static constexpr int kColumns = 6, kRows = 4, kCards = kColumns * kRows, kFaces = kCards / 2;
    // How long a missed pair stays up: 0.8 s at 100 updates a second.
    static constexpr int kMissShowUpdates = 80;
    enum class Card : uint8_t { Down, Up, Matched };
    enum class Flip { Ignored, First, Match, Miss };

    // Deals a fresh round: each face twice, shuffled with `below(n)`, which
    // answers a number in 0..n-1 (the game passes the framework's shared
    // generator, so a demo deals the same cards again).
    void Deal(const std::function<int(int n)>& below);
    // The player turns card `index` up. A third card while a missed pair is
    // still showing turns that pair down first, so a quick player never waits.
    Flip TurnUp(int index);
    // One logic update: the clock runs from the first card turned until the
    // last pair is found; a missed pair turns back when its time is up.
    void Update();

    bool Started() const { return started; }
    bool Won() const { return pairsFound == kFaces; }
    int Face(int index) const { return faces[index]; }
    Card State(int index) const { return states[index]; }
    int Updates() const { return updates; }
    int Moves() const { return moves; }
    int PairsFound() const { return pairsFound; }
    // FNV-1a over everything that decides how the round goes on, for the
    // demo's state check.
    uint32_t Hash() const;

    // A finished round's time against the best kept so far (0: none yet).
    static bool IsNewBest(int updates, int best) { return best <= 0 || updates < best; }
    // Updates as the player reads them: "m:ss.t" (tenths, cut, not rounded,
    // so the shown time never runs ahead of the real one).
    static std::string ClockText(int updates);

private:
    void TurnMissDown();
    int faces[kCards] = {};
    Card states[kCards] = {};
    int firstUp = -1;  // the lone card up, waiting for its partner
    int missA = -1, missB = -1, missCountdown = 0;
    int updates = 0, moves = 0, pairsFound = 0;
    bool started = false;
};

}  // namespace Pairs
