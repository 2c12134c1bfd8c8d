#include "screens/results/ResultBox.h"

#include "engine/ui/Label.h"
#include "screens/flow/ScreenWidgets.h"

#include <utility>

namespace Screens {

ResultBox BuildResultBox(Engine::GameObject& root, PopupBase& base, const ResultBoxLook& look,
                         std::function<void()> onMenu, std::function<void()> onAction) {
    namespace W = ScreenWidgets;
    ResultBox parts;
    Engine::GameObject& box = W::PopupFrame(root, base, {640.f, 800.f}, look.Title);
    if (look.Picture) look.Picture(box);
    parts.Score = &W::Text(box, "Score", "Score : 0", {480.f, 56.f}, {0.f, 110.f, 0.f}, 40.f, true, W::Ink);
    parts.Time = &W::Text(box, "Time", "Time : 0", {480.f, 56.f}, {0.f, 50.f, 0.f}, 36.f, false, W::Ink);
    parts.Leader = &RankItem::Create(box, "Leader", 520.f, {0.f, -90.f, 0.f});
    W::Text(parts.Leader->GetGameObject(), "Caption", "TOP PLAYER", {480.f, 40.f}, {0.f, 78.f, 0.f}, 26.f, true, W::Ink);
    W::IconButton(box, "Menu", "icon_home", 110.f, {-160.f, -250.f, 0.f}, std::move(onMenu));
    W::Button(box, look.Action, look.ActionSprite, {300.f, 100.f}, {70.f, -250.f, 0.f}, std::move(onAction),
              look.ActionCaption);
    return parts;
}

}  // namespace Screens
