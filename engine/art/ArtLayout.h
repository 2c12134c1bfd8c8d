// Where the board sits inside the bottle pictures, in board cells. The bottle picture is
// BottleWidthCells by BottleHeightCells cells; the bottom-left corner of board cell (0, 0) is
// BoardLeftCells and BoardBottomCells cells from the picture's bottom-left corner. The neck
// (the board's top NeckRows rows, NeckColumns wide and centred) has its own glass walls.
#pragma once

namespace Engine::ArtLayout {

inline constexpr float BottleWidthCells = 12.f;
inline constexpr float BottleHeightCells = 25.f;
inline constexpr float BoardLeftCells = 1.f;
inline constexpr float BoardBottomCells = 1.f;
inline constexpr int BoardColumns = 10;
inline constexpr int BoardRows = 22;
inline constexpr int NeckColumns = 4;
inline constexpr int NeckRows = 2;

// Skins 1 to 4 are drawn with this much room around the capsule so that, shown at the
// game's skin scale (1.41, 1.31), the capsule fills its cell exactly like skin 0 does.
inline constexpr float SkinScaleX = 1.41f;
inline constexpr float SkinScaleY = 1.31f;

}  // namespace Engine::ArtLayout
