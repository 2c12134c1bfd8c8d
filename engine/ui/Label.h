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

    void SetText(std::string_view utf8) { text = std::string(utf8); }
    const std::string& GetText() const { return text; }

    void Draw(Renderer& renderer, const DrawContext& context) override;

private:
    std::string text;
    std::string drawnText;
    TextStyle drawnStyle;
    Texture drawn;
};

}  // namespace Engine
