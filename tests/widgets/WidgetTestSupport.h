// Fixtures for widget tests: a font that records where text lands, images of
// known pixels, widgets and listeners that log what they hear, and a manager
// whose system fonts are recording fonts.
#pragma once

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "widgets/ButtonListener.h"
#include "widgets/CheckboxListener.h"
#include "widgets/SliderListener.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include <memory>
#include <string>
#include <vector>

namespace Kesto::Testing {

struct TextDraw {
    int x, y;  // destination pixels of the base line's start
    std::string text;
    Color color;
    bool operator==(const TextDraw&) const = default;
};

// Every character is 7 pixels wide; ascent 10, height 14. Draws go to a
// shared log so duplicates made by the controls report too.
class RecordingFont : public Font {
public:
    explicit RecordingFont(std::shared_ptr<std::vector<TextDraw>> sink, std::string faceName = "",
                           int points = 0, int set = 0)
        : log(std::move(sink)), face(std::move(faceName)), pointSize(points), charSet(set) {
        ascent = 10;
        height = 14;
    }
    int StringWidth(const std::string& s) override { return 7 * static_cast<int>(s.size()); }
    void DrawString(Graphics* g, int x, int y, const std::string& s, const Color& color,
                    const Rect&) override {
        if (s.empty()) return;
        log->push_back({x + static_cast<int>(g->originX), y + static_cast<int>(g->originY), s, color});
    }
    Font* Duplicate() override { return new RecordingFont(*this); }

    std::shared_ptr<std::vector<TextDraw>> log;
    std::string face;
    int pointSize;
    int charSet;
};

// A manager whose control fonts are recording fonts; `fontsMade` lists
// "face/points/set" for each.
struct TestManager : WidgetManager {
    TestManager() {
        SetSize(200, 100);
        fontMaker = [this](const std::string& face, int points, int set, bool bold) -> Font* {
            fontsMade.push_back(face + "/" + std::to_string(points) + "/" + std::to_string(set) +
                                (bold ? "/bold" : ""));
            return new RecordingFont(text, face, points, set);
        };
        cursorRequest = [this](int kind) { cursors.push_back(kind); };
    }
    std::shared_ptr<std::vector<TextDraw>> text = std::make_shared<std::vector<TextDraw>>();
    std::vector<std::string> fontsMade;
    std::vector<int> cursors;
};

inline std::unique_ptr<MemoryImage> SolidImage(int w, int h, uint32_t pixel) {
    auto image = std::make_unique<MemoryImage>(nullptr);
    const std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, pixel);
    image->SetPixels(pixels.data(), w, h);
    return image;
}

// An image whose pixel (x, y) is opaque with red x and green y: a drawn
// pixel tells which source pixel it came from.
inline std::unique_ptr<MemoryImage> CoordImage(int w, int h) {
    auto image = std::make_unique<MemoryImage>(nullptr);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | (x << 16) | (y << 8);
    image->SetPixels(pixels.data(), w, h);
    return image;
}

// Fills its rectangle with one colour (translucent when the colour is) and
// counts its draws.
struct Painter : Widget {
    explicit Painter(uint32_t argb, bool clip = true) : color(argb) { clipped = clip; }
    void Draw(Graphics* g) override {
        ++draws;
        g->SetColor(color);
        g->FillRect(0, 0, 100, 100);  // more than its area: the clip keeps it inside
    }
    Color color;
    int draws = 0;
};

inline uint32_t Pixel(MemoryImage& image, int x, int y) {
    return image.GetPixels()[y * image.GetWidth() + x];
}

// Logs input and focus events as short words ("enter", "down1@3,4", ...).
class LogWidget : public Widget {
public:
    explicit LogWidget(std::string widgetName = "", std::vector<std::string>* sharedLog = nullptr)
        : name(std::move(widgetName)), log(sharedLog != nullptr ? sharedLog : &ownLog) {}
    void Add(const std::string& event) { log->push_back(name.empty() ? event : name + ":" + event); }
    void MouseEnter() override {
        Widget::MouseEnter();
        Add("enter");
    }
    void MouseLeave() override {
        Widget::MouseLeave();
        Add("leave");
    }
    void MouseMove(int mx, int my) override { Add("move@" + std::to_string(mx) + "," + std::to_string(my)); }
    void MouseDrag(int mx, int my) override { Add("drag@" + std::to_string(mx) + "," + std::to_string(my)); }
    void MouseDown(int mx, int my, int clickCode) override {
        Widget::MouseDown(mx, my, clickCode);
        Add("down" + std::to_string(clickCode) + "@" + std::to_string(mx) + "," + std::to_string(my));
    }
    using Widget::MouseUp;
    void MouseUp(int mx, int my, int clickCode) override {
        Widget::MouseUp(mx, my, clickCode);
        Add("up" + std::to_string(clickCode) + "@" + std::to_string(mx) + "," + std::to_string(my));
    }
    void MouseWheel(int delta) override { Add("wheel" + std::to_string(delta)); }
    void KeyDown(int key) override {
        Widget::KeyDown(key);
        Add("keydown" + std::to_string(key));
    }
    void KeyUp(int key) override { Add("keyup" + std::to_string(key)); }
    void KeyChar(char c) override { Add(std::string("char") + c); }
    void OnFocusGained() override {
        Widget::OnFocusGained();
        Add("focus");
    }
    void OnFocusLost() override {
        Widget::OnFocusLost();
        Add("blur");
    }
    bool AcceptsFocus() override { return focusable; }

    std::string name;
    std::vector<std::string> ownLog;
    std::vector<std::string>* log;
    bool focusable = false;
};

struct ButtonLog : ButtonListener {
    void OnButtonEnter(int id) override { events.push_back("enter" + std::to_string(id)); }
    void OnButtonLeave(int id) override { events.push_back("leave" + std::to_string(id)); }
    void OnButtonMouseMove(int id, int x, int y) override {
        events.push_back("move" + std::to_string(id) + "@" + std::to_string(x) + "," + std::to_string(y));
    }
    void OnButtonPressed(int id, int clickCode) override {
        events.push_back("press" + std::to_string(id) + "/" + std::to_string(clickCode));
    }
    void OnButtonPressed(int id) override { events.push_back("press" + std::to_string(id)); }
    void OnButtonClicked(int id) override { events.push_back("click" + std::to_string(id)); }
    void OnButtonHeld(int id) override { events.push_back("held" + std::to_string(id)); }
    std::vector<std::string> events;
};

struct CheckboxLog : CheckboxListener {
    void OnCheckboxToggled(int id, bool checked) override {
        events.push_back(std::to_string(id) + (checked ? "=on" : "=off"));
    }
    std::vector<std::string> events;
};

struct SliderLog : SliderListener {
    void OnSliderMoved(int id, double value) override {
        ids.push_back(id);
        values.push_back(value);
    }
    std::vector<int> ids;
    std::vector<double> values;
};

}  // namespace Kesto::Testing
