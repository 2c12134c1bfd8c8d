// Small builders shared by the two shop popups: the dimmed, growing popup frame and buttons.
#pragma once
#include "engine/core/Math.h"

#include <functional>
#include <string>

namespace Engine {
class GameObject;
}  // namespace Engine

namespace Screens {
class PopupBase;

namespace ShopWidgets {

// Dark brown for text on the popups' light panel.
extern const Engine::Color Ink;

// "Dim" (faded in by the popup's alpha tween) holding "Box" (grown in by its scale tween), with
// a title; returns the box. The dim layer starts inactive, so the popup starts closed.
Engine::GameObject& Frame(Engine::GameObject& root, PopupBase& base, Engine::Vec2 size, const std::string& title);

// A sprite button of `size` at `position` whose click runs `onClick`, with an optional caption.
Engine::GameObject& Button(Engine::GameObject& parent, const std::string& name, const std::string& sprite,
                           Engine::Vec2 size, Engine::Vec3 position, std::function<void()> onClick,
                           const std::string& caption = {});

// A picture of `size` at `position`.
Engine::GameObject& Picture(Engine::GameObject& parent, const std::string& name, const std::string& sprite,
                            Engine::Vec2 size, Engine::Vec3 position);

// A label of `size` at `position`.
Engine::GameObject& Text(Engine::GameObject& parent, const std::string& name, const std::string& text,
                         Engine::Vec2 size, Engine::Vec3 position, float fontSize, bool bold = false);

}  // namespace ShopWidgets
}  // namespace Screens
