// The board's mouse and keys: shooting during play, stepping through the
// states, the developer keys and the level editor.
#include "game/Board.h"
#include "game/GameArt.h"

#include "app/KestoAppBase.h"

#include "platform/FileSystem.h"
#include "platform/WindowMessage.h"

#include <algorithm>
#include <cmath>

namespace Kesto {

// Turns mouse, gamepad and key events into shots, state changes and level edits. Mouse presses and
// the pad's A button meet in PlayClick, which decides by the board's state whether to shoot, begin
// play or load a level. Mouse and pad write the same aim point, and padAiming tells which of them
// moved it last. In edit mode a press selects, adds or removes a ball, then drags and keys change
// that selection. The two positions below carry the last press or drag point from one event to the
// next, so MouseDrag can work out how far to move.
int32_t lastMouseX = 0;
int32_t lastMouseY = 0;

void Board::OnRemovedFromManager(WidgetManager* theManager) {
    Widget::OnRemovedFromManager(theManager);
    ClearBalls();
}

void Board::MouseMove(int mx, int my) {
    padAiming = false;
    aimX = static_cast<float>(mx);
    aimY = static_cast<float>(my);
    UpdateCursor();
}

void Board::MouseLeave() {
    Widget::MouseLeave();
    RequestCursor(0);
}

int Board::WantedCursor() const { return state == STATE_PLAYING && !editMode ? 5 : 0; }

// Does nothing while the pointer is elsewhere, and asks for a cursor only when the application
// shows another kind, so it can be called after any event that may have changed the state.
void Board::UpdateCursor() {
    if (!isOver) return;
    const int kind = WantedCursor();
    if (app != nullptr && app->cursorKind == kind) return;
    RequestCursor(kind);
}

void Board::MouseDown(int mx, int my, int clickCode) {
    Widget::MouseDown(mx, my, clickCode);
    lastMouseX = mx;
    lastMouseY = my;
    // The click that leaves the intro or an outcome does only that.
    if (editMode && state == STATE_PLAYING) EditClick(mx, my, clickCode);
    // Runs after EditClick on purpose: PlayClick may switch the intro to play, and in the other
    // order that same click would also edit the table.
    PlayClick(mx, my);
    UpdateCursor();
}

void Board::AimFromGamepad() {
    if (hero == nullptr) return;
    // Power 0 puts the aim kMinPadReach from the hero and power 1 puts it kFullPowerSpeed / 0.02
    // away, with a straight line between. The pad thus shoots through the same aim point as the
    // mouse.
    const double reach = kMinPadReach + padPower * (kFullPowerSpeed / 0.02 - kMinPadReach);
    aimX = static_cast<float>(hero->x + padDirX * reach);
    aimY = static_cast<float>(hero->y + padDirY * reach);
}

void Board::GamepadAxisMoved(int pad, int axis, int value) {
    (void)pad;
    if (axis == GAMEPAD_LEFTX) padStickX = value;
    if (axis == GAMEPAD_LEFTY) padStickY = value;
    if (axis == GAMEPAD_TRIGGERRIGHT) padTrigger = value;
    if (axis != GAMEPAD_LEFTX && axis != GAMEPAD_LEFTY && axis != GAMEPAD_TRIGGERRIGHT) return;
    // A stick at (3000, 4000) has length 5000, so the direction becomes (0.6, 0.8) and the power
    // about 0.15.
    const double length = std::hypot(static_cast<double>(padStickX), static_cast<double>(padStickY));
    // A stick let go keeps the last direction, so the trigger alone can be pulled.
    if (length > 0) {
        padDirX = padStickX / length;
        padDirY = padStickY / length;
    }
    // A pulled trigger overrides the stick's length. The cap is for diagonals: both axes at 32767
    // give a length of about 46340, which would otherwise be a power of 1.41.
    padPower = padTrigger > 0 ? padTrigger / 32767.0 : std::min(length / 32767.0, 1.0);
    padAiming = true;
    AimFromGamepad();
}

bool Board::GamepadButtonDown(int pad, int button) {
    (void)pad;
    if (button != GAMEPAD_A) return false;
    if (state == STATE_PLAYING && editMode) return false;
    // The hero may have moved since the stick last did, so the aim is worked out again from where
    // it is now.
    if (state == STATE_PLAYING && padAiming) AimFromGamepad();
    PlayClick(static_cast<int>(std::lround(aimX)), static_cast<int>(std::lround(aimY)));
    return true;
}

void Board::PlayClick(int mx, int my) {
    switch (state) {
        case STATE_PLAYING:
            if (!editMode && hero != nullptr) {
                hero->Launch(mx, my);
                ++shots;
                PlaySound(Art().soundShot, ShotVolume(std::hypot(mx - hero->x, my - hero->y)), PanAt(hero->x));
            }
            break;
        case STATE_INTRO:
            // Clicks in the first 20 ticks of the intro are ignored.
            if (stateTicks > 20) SetState(STATE_PLAYING);
            break;
        case STATE_COMPLETED:
            // Read through the demo like the level it loads, so a replay
            // decides the same as the recording whatever the disk holds now.
            if (onLastLevelWon && !ReadNextLevelFile()) {
                onLastLevelWon();
                break;
            }
            // Reached when the next level's file was read, or when no onLastLevelWon is set;
            // otherwise the level number stays as it is.
            ++levelNumber;
            LoadLevel();
            SetState(STATE_INTRO);
            break;
        case STATE_FAILED:
            LoadLevel();
            SetState(STATE_INTRO);
            break;
        default:
            break;
    }
}

// The first ball in list order under the point wins, and the hero is tried only when no ball is
// there. Click code 1 on an empty spot adds a ball of colour 0 and size kind 2 without eyes; -1
// removes the ball that was hit.
void Board::EditClick(int mx, int my, int clickCode) {
    selectedBall = nullptr;
    for (Ball* ball : balls) {
        if (ball->ContainsPoint(mx, my)) {
            selectedBall = ball;
            break;
        }
    }
    if (selectedBall == nullptr && hero != nullptr && hero->ContainsPoint(mx, my)) selectedBall = hero;

    if (clickCode == 1 && selectedBall == nullptr) {
        Ball* ball = new Ball(this, mx, my, 0, 2, false);
        balls.push_back(ball);
        selectedBall = ball;
    } else if (clickCode == -1 && selectedBall != nullptr && selectedBall != hero) {
        // The hero is kept out of this branch because it is not in the list: find would return
        // end(), which must not be erased.
        balls.erase(std::find(balls.begin(), balls.end(), selectedBall));
        delete selectedBall;
        selectedBall = nullptr;
    }
}

void Board::MouseDrag(int mx, int my) {
    // The sight follows a drag as it follows a move: none is left behind.
    aimX = static_cast<float>(mx);
    aimY = static_cast<float>(my);
    if (editMode && selectedBall != nullptr) {
        // A drag from (100, 50) to (103, 48) moves the selection by (3, -2), or the hero and all
        // balls when editLock is on.
        const float dx = static_cast<float>(mx - lastMouseX);
        const float dy = static_cast<float>(my - lastMouseY);
        if (editLock) {
            if (hero != nullptr) {
                hero->x += dx;
                hero->y += dy;
            }
            for (Ball* ball : balls) {
                ball->x += dx;
                ball->y += dy;
            }
        } else {
            selectedBall->x += dx;
            selectedBall->y += dy;
        }
    }
    lastMouseX = mx;
    lastMouseY = my;
}

// The level is not loaded again here, so the balls stay where they are. The 100 ticks lie past the
// 20 that PlayClick waits for.
void Board::ReopenIntro() {
    if (state != STATE_PLAYING || editMode) return;
    SetState(STATE_INTRO);
    // Shown whole at once, and a click goes back to the table as it was.
    stateTicks = 100;
}

void Board::KeyDown(int key) {
    switch (key) {
        case 'I':
            ReopenIntro();
            break;
        case VK_ADD:
            SetState(STATE_INTRO);
            ++levelNumber;
            LoadLevel();
            break;
        case VK_SUBTRACT:
            SetState(STATE_INTRO);
            levelNumber = std::max(1, levelNumber - 1);
            LoadLevel();
            break;
        // These four switches last until the next LoadLevel, which turns them all off.
        case VK_F1: repelField = !repelField; break;
        case VK_F1 + 1: heavyHero = !heavyHero; break;
        case VK_F1 + 2: vanishOnTouch = !vanishOnTouch; break;
        case VK_F1 + 3: sharedPush = !sharedPush; break;
        case VK_F1 + 9:
            editMode = !editMode;
            selectedBall = nullptr;
            editLock = false;
            break;
        case VK_F1 + 10:
            LoadLevel();
            stateTicks = 0;
            break;
        case VK_F1 + 11:
            if (SaveMap()) {
                note = "saved to " + FileSystem::WritePath(MapFileName(levelNumber));
                noteTicks = kNoteUpdates;
            }
            break;
        default: break;
    }
    // Comes after the switch, so a key that loaded a level or toggled edit mode finds the
    // selection already cleared.
    if (selectedBall != nullptr) EditKeys(key);
    if (key == VK_SPACE) editLock = !editLock;
    UpdateCursor();
}

void Board::EditKeys(int key) {
    float dx = 0, dy = 0;
    int colour = -1;
    bool nextSize = false;
    bool toggleEyes = false;
    if (key == VK_LEFT) {
        dx = -1.0f;
    } else if (key == VK_RIGHT) {
        dx = 1.0f;
    } else if (key == VK_UP) {
        dy = -1.0f;
    } else if (key == VK_DOWN) {
        dy = 1.0f;
    } else if (key >= '1' && key <= '7') {
        colour = key - '0';
    } else if (key == VK_TAB) {
        nextSize = true;
    } else if (key == VK_INSERT) {
        toggleEyes = true;
    } else {
        return;
    }
    auto restyle = [&](Ball* ball) {
        ball->x += dx;
        ball->y += dy;
        if (colour >= 0) ball->SetColorIndex(colour);
        // Size kinds go 1, 2, 3 and back to 1; kind 0 becomes 1.
        if (nextSize) ball->SetSizeKind(ball->sizeKind >= 3 ? 1 : ball->sizeKind + 1);
        if (toggleEyes) ball->hasEyes = !ball->hasEyes;
    };
    if (editLock) {
        // Under the lock the hero only moves along; colour, size and eyes change on the balls
        // alone.
        if (hero != nullptr) {
            hero->x += dx;
            hero->y += dy;
        }
        for (Ball* ball : balls) restyle(ball);
    } else {
        restyle(selectedBall);
    }
}

}  // namespace Kesto
