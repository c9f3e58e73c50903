/*
 * Draws the strip beside the board and passes clicks on it back to the game. Update runs the eye's
 * timer and marks the panel changed; Draw then reads the ball count, shots and rules straight from
 * the board, so no level state is kept here that could go stale. The options button is a separate
 * widget that the panel owns: it joins and leaves the manager with the panel, moves with it and is
 * restacked above it, and its events come back through OnButtonPressed and OnButtonClicked.
 */
#include "game/Panel.h"

#include "app/MTRand.h"
#include "base/StringUtil.h"
#include "game/Blink.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/GameArt.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/ButtonWidget.h"
#include "widgets/WidgetManager.h"

#include <algorithm>

namespace Kesto {

Panel::Panel(GameApp* application) : app(application), optionsButton(new ButtonWidget(kOptionsButton, this)) {
    const GameArt& art = Art();
    optionsButton->faceImage = art.imageBtnOptionsNormal;
    optionsButton->hoverImage = art.imageBtnOptionsOver;
    optionsButton->pressImage = art.imageBtnOptionsDown;
    optionsButton->label.clear();
    optionsButton->handCursor = true;
    // The artwork covers the panel; the count and the eye change now and then.
    partialRepaint = true;
}

Panel::~Panel() { delete optionsButton; }

void Panel::OnAddedToManager(WidgetManager* theManager) {
    Widget::OnAddedToManager(theManager);
    theManager->AddWidget(optionsButton);
}

void Panel::OnRemovedFromManager(WidgetManager* theManager) {
    Widget::OnRemovedFromManager(theManager);
    theManager->RemoveWidget(optionsButton);
}

void Panel::OrderChanged() {
    if (manager != nullptr) manager->PutAbove(optionsButton, this);
}

void Panel::Resize(int newX, int newY, int newWidth, int newHeight) {
    Widget::Resize(newX, newY, newWidth, newHeight);
    const Image* face = Art().imageBtnOptionsNormal;
    // The button sits beside the panel in the manager, not inside it, so its place is the panel's
    // own x and y plus the offset. Without artwork it is 120 x 34.
    optionsButton->Resize(x + kOptionsX, y + kOptionsY, face != nullptr ? face->width : 120,
                          face != nullptr ? face->height : 34);
}

void Panel::OnButtonPressed(int id) {
    if (app != nullptr) app->OnButtonPressed(id);
}

void Panel::OnButtonClicked(int id) {
    if (id == kOptionsButton && app != nullptr) app->OpenPauseMenu();
}

void Panel::Draw(Graphics* g) {
    const GameArt& art = Art();
    g->SetFont(art.fontShow);
    if (art.imagePanel != nullptr) g->DrawImage(art.imagePanel, 0, 0);
    g->SetColor(Color(220, 220, 255, 250));
    const int ballsOut = app != nullptr && app->board != nullptr ? app->board->ballsOutLevel : 0;
    if (g->GetFont() != nullptr) DrawText(g, FormatText("%i", ballsOut), 0, 125, width, 0, true, 0, -1);
    if (blinkFrame != 0 && art.imagePanelBlink != nullptr) g->DrawCel(art.imagePanelBlink, 91, 145, blinkFrame);
    if (app != nullptr && app->board != nullptr) DrawLevelStatus(g, *app->board);
}

void Panel::DrawColourDot(Graphics* g, int colour, int cx, int cy) {
    // Plain discs, row by row: the same pixels on every kind of screen, and
    // unmistakable at this size.
    const Color face = Ball::ColourOf(colour);
    // The rim is the face colour at three fifths, so 200 becomes 120. The disc of radius 8 goes
    // down first and the one of radius 7 over it, which leaves the rim showing around the edge.
    const Color rim(face.red * 3 / 5, face.green * 3 / 5, face.blue * 3 / 5);
    for (const auto& [radius, shade] : {std::pair{8, rim}, std::pair{7, face}}) {
        g->SetColor(shade);
        for (int dy = -radius; dy <= radius; ++dy) {
            const int half = DiscHalfWidth(radius, dy);
            g->FillRect(cx - half, cy + dy, 2 * half + 1, 1);
        }
    }
}

void Panel::DrawLevelStatus(Graphics* g, const Board& board) {
    Font* font = Art().fontNolt;
    g->SetFont(font);
    auto centred = [&](const std::string& text, int baseline) {
        if (font != nullptr) g->DrawString(text, (width - font->StringWidth(text)) / 2, baseline);
    };
    g->SetColor(Color(220, 220, 255));
    centred(FormatText("SHOTS %d  PAR %d", board.shots, board.par), kScoreY);
    int y = kRulesY;
    g->SetColor(Color(150, 160, 205));
    if (!board.colorSequence.empty()) {
        centred("OUT IN THIS ORDER", y);
        // Eight to a row; the one due now is ringed.
        constexpr int kPerRow = 8, kStep = 19;
        // At most four rows, 32 colours, are shown; a longer sequence is cut off at its far end.
        const int count = static_cast<int>(std::min<size_t>(board.colorSequence.size(), 4 * kPerRow));
        for (int i = 0; i < count; ++i) {
            const int inRow = std::min(kPerRow, count - i / kPerRow * kPerRow);
            // Each row is centred by its own length. With ten colours in a width of 174 the first
            // row holds 8 and starts at 87 - 66 = 21; the second holds 2, at 78 and 97.
            const int cx = width / 2 - (inRow - 1) * kStep / 2 + i % kPerRow * kStep;
            const int cy = y + 18 + i / kPerRow * kStep;
            if (i == 0) {
                g->SetColor(Color(255, 255, 255));
                g->DrawRect(cx - 10, cy - 10, 19, 19);
            }
            DrawColourDot(g, board.colorSequence[static_cast<size_t>(i)], cx, cy);
            if (board.ballSymbols) {
                g->SetColor(Color(0, 0, 0));
                Ball::DrawSymbol(g, board.colorSequence[static_cast<size_t>(i)], cx, cy);
            }
        }
    } else if (!board.exitSides.empty()) {
        centred("EACH OUT OVER", y);
        int row = 0;
        for (const auto& [colour, side] : board.exitSides) {
            // A colour without an edge takes no row, which is why row is counted apart from the
            // loop. After five rows the rest are left out.
            if (side == '\0' || row >= 5) continue;
            const int cy = y + 18 + row * 20;
            DrawColourDot(g, colour, 40, cy);
            if (board.ballSymbols) {
                g->SetColor(Color(0, 0, 0));
                Ball::DrawSymbol(g, colour, 40, cy);
            }
            g->SetColor(Color(220, 220, 255));
            if (font != nullptr)
                g->DrawString("the " + Board::EdgeName(side), 56, cy + font->GetAscent() / 2 - 1);
            ++row;
        }
    } else {
        centred("KNOCK ALL OFF", y);
    }
}

void Panel::Update() {
    const int t = app != nullptr ? app->updateNumber : 0;
    // A blink starts only when none is running. The next one is timed from its start: 2000 updates
    // on, plus a random part below 2000.
    if (blinkStep == 0 && t >= nextBlinkTime) {
        blinkStep = 1;
        nextBlinkTime = t + 2000 + NextRandom() % 2000;
    }
    if (blinkStep != 0 && t % 5 == 0) {
        // The frame moves on only when the update number is a multiple of 5, which slows the blink
        // down.
        StepBlink(blinkFrame, blinkStep, Art().imagePanelBlink != nullptr ? Art().imagePanelBlink->celColumns : 1);
    }
    Widget::Update();
    MarkChanged();
}

void Panel::MouseDown(int mx, int my, int clickCode) {
    Widget::MouseDown(mx, my, clickCode);
    // A time of 0 is already past, so the next Update starts a blink, or the one after the running
    // blink follows without a wait.
    if (clickCode == 1 && my > 142 && my < 218) nextBlinkTime = 0;
    // The band runs around the rules text, from y 327 to 445, and does not overlap the eye's.
    if (clickCode == 1 && my > kRulesY - 20 && my < kRulesY + 100 && app != nullptr &&
        app->board != nullptr) {
        app->board->ReopenIntro();
    }
}

}  // namespace Kesto
