// A text label: UTF-8 text drawn with the game's font at FontSize UI units (so it stays crisp
// at any window size), aligned inside the element's rectangle, wrapped to its width if asked.
#pragma once
#include "engine/render/Renderer.h"
#include "engine/render/Text.h"
#include "engine/ui/UIElement.h"

#include <string>
#include <string_view>

namespace Engine {

enum class VerticalAlign { Top, Middle, Bottom };

class Label : public UIElement {
public:
    Label() { RaycastTarget = false; }

    float FontSize = 32.f;
    TextAlign Align = TextAlign::Center;
    VerticalAlign Vertical = VerticalAlign::Middle;
    bool Wrap = false;
    bool Bold = false;
    // Text that would spill out of the rectangle is drawn smaller until it fits (wrapped text
    // until its lines fit the height).
    bool ShrinkToFit = true;
    // One line wider than the box shows its end, cut at the box's left edge (what is typed in an
    // input field), instead of shrinking.
    bool KeepTail = false;

    void SetText(std::string_view utf8) { text = std::string(utf8); }
    const std::string& GetText() const { return text; }

    void Draw(Renderer& renderer, const DrawContext& context) override;

    // The largest style no bigger than `style` whose text fits `box` pixels (never below 8 px).
    static TextStyle FitStyle(std::string_view utf8, TextStyle style, float boxWidth, float boxHeight);
    // The text's size in pixels as last drawn, at rest (zero before the first draw).
    WindowSize DrawnSize() const {
        return drawn.Valid() ? WindowSize{shownWidth > 0 ? shownWidth : drawn.Width(), drawn.Height()} : WindowSize{};
    }

private:
    std::string text;
    std::string drawnText;
    int shownWidth = 0;  // the cut width of a KeepTail line; 0 when whole
    TextStyle drawnStyle;  // as asked, before fitting
    float drawnBoxW = 0.f, drawnBoxH = 0.f;
    Texture drawn;
};

}  // namespace Engine
