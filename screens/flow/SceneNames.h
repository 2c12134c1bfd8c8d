// The game's scene names, and the two transitions that pick the tall-phone variant. Every other
// transition names the plain scene on all devices.
#pragma once
#include <string>

namespace Screens::SceneNames {

inline constexpr const char* LoadingScene = "LoadingScene";
inline constexpr const char* MenuScene = "MenuScene";
inline constexpr const char* ModeScene = "ModeScene";
inline constexpr const char* ModeSceneX = "ModeScene_X";
inline constexpr const char* TutorialScene = "TutorialScene";
inline constexpr const char* MainGameScene = "MainGameScene";
inline constexpr const char* OnlineScene = "OnlineScene";
inline constexpr const char* OnlineSceneX = "OnlineScene_X";
// The race against the computer rival (strength, viruses, record); VS CPU play registers it.
inline constexpr const char* VsCpuScene = "VsCpuScene";
inline constexpr const char* EndGameScene = "EndGameScene";
// The leader screen of one difficulty; no transition of the game leads to it.
inline constexpr const char* LeaderScene = "LeaderScene";

// "ModeScene_X" on tall phones, else "ModeScene".
std::string ModeSceneForDevice();
// "OnlineScene_X" on tall phones, else "OnlineScene".
std::string OnlineSceneForDevice();

}  // namespace Screens::SceneNames
