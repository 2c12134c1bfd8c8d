// A test-only window into the running game, for the walk test that plays it in a real window:
// with CAPSA_UI_REPORT=DIR the game writes DIR/ui.json after every drawn frame (the scene, the
// popups shown in order, and every pointer target with its pixel rectangle and what a click
// at its centre would reach), saves a screenshot when DIR/shot.request names a file, and
// measures every text on the frame's pixels when DIR/texts.request appears.
// Clicks still come through the window; this only tells where to aim and what is on top.
#pragma once
#include <string>

namespace Engine {
class App;
class Renderer;
}  // namespace Engine

// The report's JSON text for the current frame.
std::string UiReportJson(Engine::App& app, const Engine::Renderer& renderer, unsigned long long frame);
// Every shown text of the frame just drawn: its box, its drawn size and its contrast with what
// is behind it, measured on the frame's pixels. Written as DIR/texts.json when DIR/texts.request
// appears.
std::string UiTextsJson(Engine::App& app, const Engine::Renderer& renderer);
// Writes the report after each frame while `renderer` draws `app`.
void AttachUiReport(Engine::App& app, Engine::Renderer& renderer, const std::string& dir);
