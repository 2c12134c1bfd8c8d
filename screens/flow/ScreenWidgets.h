// Builders shared by the screens' set-ups: the canvas with its backdrop, buttons with a caption
// or an icon, labels, and the dimmed, growing popup frame the shop popups use too.
#pragma once
#include "engine/core/Math.h"

#include <functional>
#include <string>

namespace Engine {
class GameObject;
class Scene;
class Label;
}  // namespace Engine

namespace Screens {
class PopupBase;

namespace ScreenWidgets {

// Ink for text on the light popup panel, and a cream for text on the dark backdrop.
extern const Engine::Color Ink;
extern const Engine::Color Cream;
extern const Engine::Color Gold;
// Captions on light buttons (gold, yellow, green faces).
extern const Engine::Color ButtonInk;
// The least contrast a caption keeps with its button.
inline constexpr float CaptionContrast = 3.f;


// A root "Canvas" of the scene; with a backdrop, "Canvas/Background" covers the layout.
Engine::GameObject& Canvas(Engine::Scene& scene, bool backdrop, int sortingOrder = 0);

// A sprite button whose click runs onClick, with an optional caption on top.
Engine::GameObject& Button(Engine::GameObject& parent, const std::string& name, const std::string& sprite,
                           Engine::Vec2 size, Engine::Vec3 position, std::function<void()> onClick,
                           const std::string& caption = {});
// A round button with an icon ("Icon") on top.
Engine::GameObject& IconButton(Engine::GameObject& parent, const std::string& name, const std::string& icon,
                               float size, Engine::Vec3 position, std::function<void()> onClick,
                               const std::string& background = "btn_round");
Engine::GameObject& Picture(Engine::GameObject& parent, const std::string& name, const std::string& sprite,
                            Engine::Vec2 size, Engine::Vec3 position, bool preserveAspect = true);
Engine::Label& Text(Engine::GameObject& parent, const std::string& name, const std::string& text, Engine::Vec2 size,
                    Engine::Vec3 position, float fontSize, bool bold = false, Engine::Color color = Cream);

// "Dim" (faded by the popup's alpha tween) holding "Box" (grown by its scale tween) with a
// title; returns the box. Starts closed.
Engine::GameObject& PopupFrame(Engine::GameObject& root, PopupBase& base, Engine::Vec2 size, const std::string& title);

}  // namespace ScreenWidgets
}  // namespace Screens
