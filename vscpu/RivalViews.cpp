/*
 * Turns the rival's session into a flat list of cell looks and paints that list in two forms, a
 * full-size bottle in the world and a small one on the canvas. LooksOf produces the list, row by
 * row from the bottom, and both Show methods rely on that order because their sprites are created
 * in the same one. Each view remembers the looks it last painted and touches only the cells that
 * differ. Which form is visible is settled by RivalBoardView::WideEnough, asked again in both
 * LateUpdate methods, so resizing the window swaps them during a race.
 */
#include "vscpu/RivalViews.h"

#include "engine/art/ArtLayout.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteAnimator.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/StaticLayer.h"
#include "engine/ui/UiImage.h"
#include "playerdata/CacheUtils.h"
#include "playerdata/VeskSave.h"
#include "puzzle/GameboardTile.h"
#include "puzzle/LayoutGrid.h"
#include "puzzle/view/GameBoardDrawer.h"
#include "puzzle/view/GameTileDisplay.h"
#include "puzzle/view/PresentedGameScene.h"
#include "rules/BottleDraw.h"
#include "screens/flow/ScreenWidgets.h"

namespace VsCpu {

namespace {

using Puzzle::TILE_DISPLAY_TYPE;

// Drawn a little larger than its cell's normal scale; halves get their scale from TileSpriteScale
// instead.
constexpr float VirusScale = 1.18f;  // as the player's viruses

// Session colours count from 1 while Rules::Colour counts from 0, so 1 becomes the enum's first
// value. Anything outside 1 to 3 gives an empty string, which LooksOf takes as an empty cell.
std::string ColourOf(uint8_t colour) {
    if (colour < 1 || colour > 3) return {};
    return std::string(Rules::ColourName(static_cast<Rules::Colour>(colour - 1)));
}

// Which side of a half its other half lies on, as the board's pictures name it.
int JoinOf(int dx, int dy) {
    // The picture is named for this half's own place in the pair, so it is the opposite of the
    // offset. A partner at dx = 1 lies to the right, which makes this half the LEFT one; a partner
    // at dy = 1 lies higher, since rows count upward, which makes this half BELOW. With no offset
    // it is a single half. The vertical test comes first.
    if (dy < 0) return static_cast<int>(TILE_DISPLAY_TYPE::ABOVE);
    if (dy > 0) return static_cast<int>(TILE_DISPLAY_TYPE::BELOW);
    if (dx < 0) return static_cast<int>(TILE_DISPLAY_TYPE::RIGHT);
    if (dx > 0) return static_cast<int>(TILE_DISPLAY_TYPE::LEFT);
    return static_cast<int>(TILE_DISPLAY_TYPE::NONE);
}

}  // namespace

// Paints in three layers whose order matters: the settled cells, then the capsule in play over
// them, then the next capsule if its place is still free. The result has width times height
// entries, and cell (x, y) sits at y * w + x; on a board 8 wide, (3, 2) is entry 19.
std::vector<CellLook> LooksOf(const Rules::Session& board) {
    const int w = board.Width(), h = board.Height();
    std::vector<CellLook> out(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rules::CellView tile = board.CellAt(x, y);
            const std::string colour = ColourOf(tile.Colour);
            if (colour.empty()) continue;
            CellLook& look = out[static_cast<size_t>(y * w + x)];
            look.Colour = colour;
            if (tile.Virus) {
                look.What = CellLook::Kind::Virus;
            } else {
                look.What = CellLook::Kind::Half;
                look.Join = JoinOf(tile.PartnerDx, tile.PartnerDy);
            }
        }
    if (const auto falling = board.InPlay()) {
        auto put = [&](Rules::GridPos at, uint8_t colour, Rules::GridPos other) {
            // A half outside the grid is dropped on its own; the other half is still drawn, joined
            // towards the missing one.
            if (at.X < 0 || at.X >= w || at.Y < 0 || at.Y >= h) return;
            CellLook& look = out[static_cast<size_t>(at.Y * w + at.X)];
            look = {CellLook::Kind::Half, ColourOf(colour), JoinOf(other.X - at.X, other.Y - at.Y)};
        };
        put(falling->Head, falling->HeadColour, falling->Tail);
        put(falling->Tail, falling->TailColour, falling->Head);
    }
    // The next capsule waits in the neck's top row, where the player's board shows its own.
    if (const auto next = board.Preview(); next && w >= 2 && h >= 1) {
        // The two middle columns: a width of 8 gives columns 3 and 4.
        CellLook& a = out[static_cast<size_t>((h - 1) * w + w / 2 - 1)];
        CellLook& b = out[static_cast<size_t>((h - 1) * w + w / 2)];
        // Tested after the capsule in play is painted, so the preview doesn't cover a capsule
        // still in the neck or tiles stacked up to it. Both cells must be free, or neither half is
        // shown.
        if (a.What == CellLook::Kind::Empty && b.What == CellLook::Kind::Empty) {
            a = {CellLook::Kind::Half, ColourOf(next->HeadColour), JoinOf(1, 0)};
            b = {CellLook::Kind::Half, ColourOf(next->TailColour), JoinOf(-1, 0)};
        }
    }
    return out;
}

// Meant for halves: Join is cast straight to the board's display type, and a virus leaves it at 0.
std::string HalfSprite(const CellLook& look, int skin) {
    return PuzzleView::TileSpriteName(static_cast<TILE_DISPLAY_TYPE>(look.Join), look.Colour, skin);
}

// ---- full size -------------------------------------------------------------------------------

bool RivalBoardView::WideEnough() {
    const Engine::Renderer* r = Engine::Renderer::Current();
    // Without a renderer, or with a scale that can't be divided by, the answer is no and the
    // miniature is used.
    if (!r || r->UiUnitsPerWorldUnit() <= 0.f) return false;
    // UI units become world units here: 1920 units at 100 per world unit would be 19.2 wide.
    const float worldWide = r->ScreenUiRect().w / r->UiUnitsPerWorldUnit();
    // Two bottles side by side and a little air at the window's edges.
    return worldWide >= 2.f * Engine::ArtLayout::BottleWidthCells * PuzzleView::CellSize + 0.4f;
}

// Builds the whole bottle once, hidden, and leaves the changing parts to Show. Positions come from
// the player's own grid plus one bottle's width, so both boards line up row for row.
RivalBoardView& RivalBoardView::Create(Engine::Scene& scene, const Puzzle::LayoutGrid& grid, int width, int height) {
    using namespace Engine::ArtLayout;
    const float cell = grid.CellSize.x;
    const float offset = BottleWidthCells * cell;  // one bottle's width to the right
    Engine::GameObject& root = scene.Spawn("RivalBottle");
    auto& view = root.Add<RivalBoardView>();
    // Half of the distance between the bottles, which puts the camera midway between them.
    view.Shift = offset * 0.5f;

    // Backdrop and bottle, drawn once: the board's cells in the bottle's shape, then its glass.
    Engine::GameObject& pair = root.CreateChild("Pair");
    // The component stays on the root and only this child is switched on and off, so LateUpdate
    // isn't on the object it hides.
    view.pair = &pair;
    Engine::GameObject& backdrop = pair.CreateChild("Backdrop");
    auto& layer = backdrop.Add<Engine::StaticLayer>();
    layer.SortingOrder = PuzzleView::BackdropOrder + 1;
    Rules::SessionConfig shape;
    shape.Width = width;
    // A throwaway session, asked only which grid positions belong to the bottle's shape.
    const Rules::Session outline(shape);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!outline.IsCell(x, y)) continue;
            Engine::GameObject& c = backdrop.CreateChild("Cell");
            const Engine::Vec3 at = grid.CellToWorld({x, y, 0});
            c.transform.SetPosition({at.x + offset, at.y, 0.f});
            auto& sr = c.Add<Engine::SpriteRenderer>();
            sr.SetSprite("board_cell");
            sr.Color = PuzzleView::GameBoardDrawer::CellColor(PuzzleView::BackdropBase, x, y, width);
        }
    const Engine::Vec3 origin = grid.GetTransform().Position();
    Engine::GameObject& bottle = backdrop.CreateChild("Bottle");
    // Places the picture's centre from the grid's origin: half the picture's size, less the margin
    // between its edge and the board. With a picture 10 cells wide and a margin of 1, the centre
    // would lie 4 cells right of the origin.
    bottle.transform.SetPosition({origin.x + offset + (BottleWidthCells / 2.f - BoardLeftCells) * cell,
                                  origin.y + (BottleHeightCells / 2.f - BoardBottomCells) * cell, 0.f});
    auto& glass = bottle.Add<Engine::SpriteRenderer>();
    glass.SetSprite("bottle_normal");
    glass.SortingOrder = 1;

    // One sprite per cell, shown as the session says.
    Engine::GameObject& tiles = pair.CreateChild("Tiles");
    // Positions outside the bottle's shape get a tile as well, so that an index from LooksOf can
    // be used here unchanged.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Engine::GameObject& t = tiles.CreateChild("Tile");
            const Engine::Vec3 at = grid.CellToWorld({x, y, 0});
            t.transform.SetPosition({at.x + offset, at.y, 0.f});
            auto& sr = t.Add<Engine::SpriteRenderer>();
            sr.SortingOrder = PuzzleView::TileOrder;
            sr.SetEnabled(false);
            auto& anim = t.Add<Engine::SpriteAnimator>();
            anim.SetEnabled(false);
            Engine::GameObject& mark = t.CreateChild("Symbol");
            mark.transform.LocalScale = {PuzzleView::GameTileDisplay::SymbolScale, PuzzleView::GameTileDisplay::SymbolScale, 1.f};
            auto& symbol = mark.Add<Engine::SpriteRenderer>();
            symbol.SortingOrder = PuzzleView::TileOrder + 1;
            symbol.SetEnabled(false);
            view.tiles.push_back({&sr, &anim, &symbol});
        }
    // Empty looks match the disabled sprites made above. Keep the two in step, or the first Show
    // would skip cells that need painting.
    view.shown.assign(view.tiles.size(), CellLook{});
    pair.SetActive(false);   // until a frame finds the window wide enough
    return view;
}

// Repaints the cells whose look changed since the last call. A list of another size is ignored, as
// its indices would point to the wrong cells.
void RivalBoardView::Show(const std::vector<CellLook>& looks) {
    if (looks.size() != tiles.size()) return;
    const int skin = Player::VeskSave::SkinActive();
    // The colour-blind switch may change in a popup: every mark is set again then.
    const bool symbolsChanged = symbolGeneration != Player::CacheUtils::ColourBlindGeneration();
    // Stored at once, so the full pass over the marks happens a single time for each change of the
    // switch.
    symbolGeneration = Player::CacheUtils::ColourBlindGeneration();
    const bool symbols = Player::CacheUtils::IsColourBlindSymbols();
    for (size_t i = 0; i < looks.size() && i < tiles.size(); ++i) {
        if (looks[i] == shown[i] && !symbolsChanged) continue;
        shown[i] = looks[i];
        Tile& t = tiles[i];
        const CellLook& look = looks[i];
        const bool marked = symbols && look.What != CellLook::Kind::Empty;
        // An empty look has no colour to name a symbol with, so the sprite is set for marked cells
        // alone.
        if (marked) t.Symbol->SetSprite("symbol_" + look.Colour);
        t.Symbol->SetEnabled(marked);
        // Stopped before the new look is applied, so a virus's clip can't go on changing the
        // picture of the half or gap that replaces it. The Virus case turns the animator on again.
        t.Anim->Stop();
        t.Anim->SetEnabled(false);
        switch (look.What) {
            case CellLook::Kind::Empty: t.Sprite->SetEnabled(false); break;
            case CellLook::Kind::Virus:
                t.Sprite->SetEnabled(true);
                t.Sprite->GetTransform().LocalScale = {VirusScale, VirusScale, 1.f};
                t.Anim->SetEnabled(true);
                t.Anim->Play(PuzzleView::EnemyClipName(look.Colour));
                break;
            case CellLook::Kind::Half: {
                const std::string name = HalfSprite(look, skin);
                t.Sprite->SetEnabled(true);
                // Set for each half because the same tile may have held a virus, which leaves its
                // larger scale behind.
                t.Sprite->GetTransform().LocalScale = PuzzleView::TileSpriteScale(name, skin);
                t.Sprite->SetSprite(name);
                break;
            }
        }
    }
}

// Follows the window's width: shows or hides the pair, moves the camera and swaps the mascot, all
// in the frame where the answer changes.
void RivalBoardView::LateUpdate(const Engine::FrameTime&) {
    Engine::Renderer* r = Engine::Renderer::Current();
    if (!r) return;
    // The centre is taken once, before this view moves it. Both positions are worked out from this
    // base, so repeated resizing doesn't add one shift to another.
    if (!framed) {
        framed = true;
        baseCenter = r->Camera.Center;   // the game's camera, set as the scene woke
    }
    const bool nowWide = WideEnough();
    // The second test compares the pair's real state with the flag, so the setup is applied again
    // if something else switched the pair.
    if (nowWide == wide && pair->ActiveSelf() == wide) return;
    wide = nowWide;
    pair->SetActive(wide);
    r->Camera.Center = {baseCenter.x + (wide ? Shift : 0.f), baseCenter.y};
    // The mascot beside the player's bottle would stand cut at the window's edge.
    if (auto* scene = GetGameObject().GetScene())
        if (auto* mascot = scene->Find("PillCharacter")) mascot->SetActive(!wide);
}

void RivalBoardView::OnDestroy() {
    // The exact comparison leaves the camera alone if it has been moved elsewhere since, for
    // instance by a scene that already set its own centre.
    Engine::Renderer* r = Engine::Renderer::Current();
    // Only the shift this view made; the game's camera puts back the rest.
    if (r && framed && wide && r->Camera.Center == Engine::Vec2{baseCenter.x + Shift, baseCenter.y})
        r->Camera.Center = baseCenter;
}

// ---- miniature -------------------------------------------------------------------------------

RivalMiniature& RivalMiniature::Create(Engine::GameObject& canvas, Engine::Vec3 topCentre, int width, int height) {
    namespace W = Screens::ScreenWidgets;
    Engine::GameObject& root = canvas.CreateChild("RivalMiniature");
    auto& mini = root.Add<RivalMiniature>();
    const Engine::Vec2 size{static_cast<float>(width) * Cell, static_cast<float>(height) * Cell};
    // The panel is 14 units larger than the cells, a border of 7 on each side. Its centre is
    // dropped by half the cells' height, so topCentre marks the upper edge of the cells, with the
    // border above it.
    Engine::GameObject& frame =
        W::Picture(root, "Frame", "panel_dark", {size.x + 14.f, size.y + 14.f},
                   {topCentre.x, topCentre.y - size.y * 0.5f, 0.f}, false);
    if (auto* img = frame.Get<Engine::UiImage>()) img->RaycastTarget = false;
    mini.frame = &frame;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Cell centres measured from the frame's middle. With 8 columns of 11 units the cells
            // span 88, so column 0 lies at 5.5 - 44 = -38.5 and column 7 at 38.5.
            const Engine::Vec3 at{(static_cast<float>(x) + 0.5f) * Cell - size.x * 0.5f,
                                  (static_cast<float>(y) + 0.5f) * Cell - size.y * 0.5f, 0.f};
            Engine::GameObject& c = W::Picture(frame, "Cell", "board_cell", {Cell, Cell}, at, false);
            auto* img = c.Get<Engine::UiImage>();
            img->RaycastTarget = false;
            // An empty cell is hidden by zero alpha rather than by disabling the image; Show
            // switches between this and white.
            img->Color = {0.f, 0.f, 0.f, 0.f};
            mini.cells.push_back(img);
            const float mark = Cell * PuzzleView::GameTileDisplay::SymbolScale;
            // The red symbol is just a starting picture: it is transparent, and Show sets the
            // right one before making it visible.
            auto* symbol = W::Picture(c, "Symbol", "symbol_red", {mark, mark}, {}, false).Get<Engine::UiImage>();
            symbol->RaycastTarget = false;
            symbol->Color = {0.f, 0.f, 0.f, 0.f};
            mini.symbols.push_back(symbol);
        }
    mini.shown.assign(mini.cells.size(), CellLook{});
    return mini;
}

// False as well when a parent of the frame is switched off.
bool RivalMiniature::Visible() const { return frame && frame->ActiveInHierarchy(); }

// Runs on the root while only the frame is switched, so a hidden miniature can come back when the
// window narrows.
void RivalMiniature::LateUpdate(const Engine::FrameTime&) {
    // The full-size bottle takes its place on a wide window.
    if (frame) frame->SetActive(!RivalBoardView::WideEnough());
}

// Works as RivalBoardView::Show does, with the same order of cells and the same full pass when the
// colour-blind setting changes, but viruses are still pictures here.
void RivalMiniature::Show(const std::vector<CellLook>& looks) {
    if (looks.size() != cells.size()) return;
    const int skin = Player::VeskSave::SkinActive();
    const bool symbolsChanged = symbolGeneration != Player::CacheUtils::ColourBlindGeneration();
    symbolGeneration = Player::CacheUtils::ColourBlindGeneration();
    const bool marks = Player::CacheUtils::IsColourBlindSymbols();
    for (size_t i = 0; i < looks.size() && i < cells.size(); ++i) {
        if (looks[i] == shown[i] && !symbolsChanged) continue;
        shown[i] = looks[i];
        Engine::UiImage* img = cells[i];
        const CellLook& look = looks[i];
        const bool marked = marks && look.What != CellLook::Kind::Empty;
        if (marked) symbols[i]->SetSprite("symbol_" + look.Colour);
        // The mark is cleared here for empty cells too, before the early continue below.
        symbols[i]->Color = marked ? Engine::Color::White() : Engine::Color{0.f, 0.f, 0.f, 0.f};
        if (look.What == CellLook::Kind::Empty) {
            img->Color = {0.f, 0.f, 0.f, 0.f};
            continue;
        }
        img->Color = Engine::Color::White();
        img->SetSprite(look.What == CellLook::Kind::Virus ? look.Colour + "_enemy" : HalfSprite(look, skin));
    }
}

}  // namespace VsCpu
