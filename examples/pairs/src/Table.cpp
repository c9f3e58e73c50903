// The playing table (see Table.h).
#include "Table.h"

#include "PairsApp.h"

#include "app/MTRand.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/MemoryImage.h"
#include "graphics/PointF.h"
#include "platform/WindowMessage.h"
#include "widgets/ButtonWidget.h"
#include "widgets/WidgetManager.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace Pairs {

namespace {
// The side panel's middle column, as the table picture draws the panel.
constexpr int kPanelCentre = 713;
// The panel's rows: a label in the system font over a value in the body font.
constexpr const char* kLabels[] = {"TIME", "MOVES", "PAIRS", "BEST", "ROUNDS WON"};
// Labels start at y 130, 194, 258, 322 and 386. DrawPanel steps by the same height, so a value
// stays under its label if these change.
constexpr int kFirstRow = 130, kRowHeight = 64;

// These texts never change during play, so the constructor composes them into the background once,
// and DrawPanel draws only the title and the values.
std::vector<PairsApp::Text> PanelLabels() {
    std::vector<PairsApp::Text> labels;
    int y = kFirstRow;
    for (const char* label : kLabels) {
        labels.push_back({label, kPanelCentre, y, Kesto::Color(150, 175, 205)});
        y += kRowHeight;
    }
    return labels;
}
}  // namespace

Table::Table(PairsApp& application)
    : app(application),
      newButton(MakeButton(application.art, kNewButton, this, "New game")),
      optionsButton(MakeButton(application.art, kOptionsButton, this, "Options")),
      background(application.Compose(dynamic_cast<Kesto::MemoryImage*>(application.art.table), PanelLabels())) {
    // The x position is worked out from the button's own width, so the buttons stay centred on the
    // panel whatever their size.
    newButton->Move(kPanelCentre - newButton->width / 2, 470);
    optionsButton->Move(kPanelCentre - optionsButton->width / 2, 522);
    // The background covers the table; a frame repaints only the cards that
    // turn and the figures that change.
    partialRepaint = true;
}

Table::~Table() {
    // Leaving the manager only takes the buttons out of it; they are freed here, with the table
    // that made them.
    delete newButton;
    delete optionsButton;
    delete background;
}

void Table::NewRound() {
    round.Deal([](int n) { return Kesto::NextRandom() % n; });
    // Cards snap face down instead of turning back. A card left past halfway would be drawn with
    // its face from the new deal and give it away.
    for (int& t : turn) t = 0;
    // A pause still running from the last round would otherwise open the "won" dialog over the new
    // one.
    wonPause = 0;
    MarkChanged();
}

Kesto::Rect Table::CardRect(int index) {
    const int column = index % Round::kColumns, row = index / Round::kColumns;
    return {kLeft + column * (kCardWidth + kGap), kTop + row * (kCardHeight + kGap), kCardWidth, kCardHeight};
}

int Table::CardAt(int px, int py) {
    // Integer division cuts toward zero, so a point just left of or above the cards would come out
    // as column or row 0; it is turned away first.
    if (px < kLeft || py < kTop) return -1;
    const int column = (px - kLeft) / (kCardWidth + kGap), row = (py - kTop) / (kCardHeight + kGap);
    // Past the last column the index would run on into the next row: column 6 of row 0 would give
    // card 6.
    if (column >= Round::kColumns || row >= Round::kRows) return -1;
    const int index = row * Round::kColumns + column;
    // Each step of the grid covers a card and the gap after it, so the division alone can't tell
    // them apart. At px 120 the column is 0, but card 0 ends before x 114, so the answer is -1.
    return CardRect(index).Contains(px, py) ? index : -1;
}

void Table::OnAddedToManager(Kesto::WidgetManager* theManager) {
    Widget::OnAddedToManager(theManager);
    theManager->AddWidget(newButton);
    theManager->AddWidget(optionsButton);
}

void Table::OnRemovedFromManager(Kesto::WidgetManager* theManager) {
    Widget::OnRemovedFromManager(theManager);
    theManager->RemoveWidget(newButton);
    theManager->RemoveWidget(optionsButton);
}

void Table::Update() {
    Widget::Update();
    // The clock stands still while a dialog is open: asking for options costs no time.
    if (app.CountDialogs() == 0) {
        // The panel shows tenths, so the clock asks for a repaint only when one passes, for
        // example from update 129 to 130, and not on each update.
        const int before = round.Updates() / 10;
        round.Update();
        if (round.Updates() / 10 != before) MarkChanged();
    }
    // This runs with a dialog open too, so cards already turning finish their turn. It follows
    // round.Update(), so a missed pair that has just gone down starts turning back in the same
    // update.
    for (int i = 0; i < Round::kCards; ++i) {
        const int target = round.State(i) == Round::Card::Down ? 0 : kTurnUpdates;
        if (turn[i] == target) continue;
        // One step at a time from wherever the card is, so a card sent back in mid-turn reverses
        // smoothly without a jump.
        turn[i] += turn[i] < target ? 1 : -1;
        MarkChanged();
    }
    if (wonPause > 0 && --wonPause == 0) app.OpenWonDialog();
}

void Table::MouseDown(int mx, int my, int clickCode) {
    Widget::MouseDown(mx, my, clickCode);
    if (clickCode != 1 || app.CountDialogs() > 0) return;
    // Between the cards this passes -1, which TurnUp() ignores.
    Flip(CardAt(mx, my));
}

void Table::Flip(int index) {
    // The round decides what the turn means; the rest only answers it with sounds and the end of
    // the round. A miss plays its sound on top of the flip, and the last pair plays the win sound
    // in place of the match sound.
    const Round::Flip flip = round.TurnUp(index);
    if (flip == Round::Flip::Ignored) return;
    MarkChanged();
    app.PlaySound(app.art.soundFlip);
    if (flip == Round::Flip::Miss) app.PlaySound(app.art.soundMiss);
    if (flip != Round::Flip::Match) return;
    app.PlaySound(round.Won() ? app.art.soundWin : app.art.soundMatch);
    if (!round.Won()) return;
    // The round is already won here, so its clock has stopped and these figures are final.
    app.RoundWon(round.Updates(), round.Moves());
    wonPause = kWonPauseUpdates;
}

void Table::MouseMove(int mx, int my) {
    if (cursor >= 0) {
        // lastCursor keeps its value, so the next key brings the ring back to the same card.
        cursor = -1;  // the mouse took over
        MarkChanged();
    }
    const int index = CardAt(mx, my);
    // The index is tested first because State() reads its array unchecked and CardAt() may answer
    // -1.
    RequestCursor(index >= 0 && round.State(index) == Round::Card::Down && !round.Won() ? 1 : 0);
}

void Table::MoveCursor(int dx, int dy) {
    // The first key shows the ring where it was; the next ones move it.
    if (cursor < 0) {
        cursor = lastCursor;
    } else {
        // Column and row are clamped apart, so the ring stops at the edges: moving right from card
        // 5 stays on 5 and doesn't wrap to card 6.
        const int column = std::clamp(cursor % Round::kColumns + dx, 0, Round::kColumns - 1);
        const int row = std::clamp(cursor / Round::kColumns + dy, 0, Round::kRows - 1);
        cursor = row * Round::kColumns + column;
    }
    lastCursor = cursor;
    MarkChanged();
}

void Table::KeyDown(int key) {
    if (app.CountDialogs() > 0) return;
    switch (key) {
        case Kesto::VK_LEFT: MoveCursor(-1, 0); break;
        case Kesto::VK_RIGHT: MoveCursor(1, 0); break;
        case Kesto::VK_UP: MoveCursor(0, -1); break;
        case Kesto::VK_DOWN: MoveCursor(0, 1); break;
        case Kesto::VK_RETURN:
        case Kesto::VK_SPACE:
            if (cursor < 0) {
                // With no ring in sight the key only shows it, so the player never turns a card
                // without seeing which one is chosen.
                MoveCursor(0, 0);
            } else {
                Flip(cursor);
            }
            break;
        default: break;
    }
}

bool Table::GamepadButtonDown(int pad, int button) {
    (void)pad;
    if (button != Kesto::GAMEPAD_Y || app.CountDialogs() > 0) return false;
    app.AskNewGame();
    return true;
}

void Table::GamepadAxisMoved(int pad, int axis, int value) {
    (void)pad;
    if (axis != Kesto::GAMEPAD_LEFTX && axis != Kesto::GAMEPAD_LEFTY) return;
    const int direction = value > 16384 ? 1 : value < -16384 ? -1 : 0;
    // Each axis remembers its own direction, so holding the stick sideways doesn't hide a push up
    // or down.
    int& last = axis == Kesto::GAMEPAD_LEFTX ? stickX : stickY;
    if (direction == last) return;
    // Stored before the dialog check, so a push made while a dialog is open is used up there.
    // Holding the stick as the dialog closes doesn't move the ring.
    last = direction;
    if (direction == 0 || app.CountDialogs() > 0) return;
    if (axis == Kesto::GAMEPAD_LEFTX) MoveCursor(direction, 0);
    if (axis == Kesto::GAMEPAD_LEFTY) MoveCursor(0, direction);
}

void Table::OnButtonPressed(int id) { app.OnButtonPressed(id); }

void Table::OnButtonClicked(int id) {
    if (id == kNewButton) app.AskNewGame();
    if (id == kOptionsButton) app.ToggleOptions();
}

void Table::Draw(Kesto::Graphics* g) {
    g->DrawImage(background, 0, 0);
    // The cards go over the background and the ring over the cards, so this order matters.
    for (int i = 0; i < Round::kCards; ++i) DrawCard(g, i);
    if (cursor >= 0) DrawCursor(g);
    DrawPanel(g);
}

void Table::DrawCursor(Kesto::Graphics* g) {
    // A rounded ring just outside the card, smooth-edged, in the title's gold.
    const Kesto::Rect card = CardRect(cursor);
    const double left = card.x - 5.5, top = card.y - 5.5;
    const double right = card.x + card.width + 5.5, bottom = card.y + card.height + 5.5;
    const Kesto::PointF corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    g->SetAntiAlias(true);
    g->SetColor(Kesto::Color(255, 213, 79));
    g->DrawPolygon(corners, 4, 4.0);
    g->SetAntiAlias(false);
}

void Table::DrawCard(Kesto::Graphics* g, int index) {
    const Kesto::Rect place = CardRect(index);
    // The glow waits until the card lies fully face up; during the turn it would stick out around
    // the narrowed card.
    if (round.State(index) == Round::Card::Matched && turn[index] == kTurnUpdates) {
        // The glow picture is 16 pixels wider and higher than a card, so 8 on each side centres
        // it.
        g->DrawImage(app.art.glow, place.x - 8, place.y - 8);
    }
    // Turning is a squeeze to nothing and out again; the face shows from halfway.
    const int half = kTurnUpdates / 2;
    // The distance from halfway gives the width. With a half of 4, turn 0 is 92 pixels wide, turn
    // 1 is 69, turn 4 is 0, turn 6 is 46 and turn 8 is 92 again.
    const int squeeze = std::abs(turn[index] - half);
    const int w = kCardWidth * squeeze / half;
    // Exactly halfway the card is edge-on and there is nothing to draw.
    if (w == 0) return;
    const Kesto::Rect dest(place.x + (kCardWidth - w) / 2, place.y, w, kCardHeight);
    if (turn[index] > half) {
        // The faces lie side by side in one picture, so face 3 starts at x 276. The whole face is
        // squeezed into dest, not cropped.
        g->DrawImage(app.art.faces, dest, Kesto::Rect(round.Face(index) * kCardWidth, 0, kCardWidth, kCardHeight));
    } else {
        g->DrawImage(app.art.back, dest, Kesto::Rect(0, 0, kCardWidth, kCardHeight));
    }
}

void Table::DrawPanel(Kesto::Graphics* g) {
    const Art& art = app.art;
    auto centred = [&](Kesto::Font* font, const std::string& text, int baseline, Kesto::Color colour) {
        g->SetFont(font);
        g->SetColor(colour);
        // Measured at each draw, because a value's width changes as its digits do.
        g->DrawString(text, kPanelCentre - font->StringWidth(text) / 2, baseline);
    };
    centred(art.title, "Pairs", 76, Kesto::Color(255, 213, 79));
    // The values under the labels the background holds, in kLabels' order.
    const std::string values[] = {
        Round::ClockText(round.Updates()),
        std::to_string(round.Moves()),
        std::to_string(round.PairsFound()) + " / " + std::to_string(Round::kFaces),
        app.bestTime > 0 ? Round::ClockText(app.bestTime) : "-",
        std::to_string(app.roundsWon),
    };
    // The first value's baseline is 26 below its label's y, at 156.
    int y = kFirstRow + 26;
    for (const std::string& value : values) {
        centred(art.body, value, y, Kesto::Color(255, 255, 255));
        y += kRowHeight;
    }
}

}  // namespace Pairs
