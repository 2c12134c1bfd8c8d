/*
 * Fills the leaderboard cards of the chosen difficulty, from the rank service's cache where it can
 * and by request otherwise. Cached and freshly received answers go through the same two Put
 * methods, which store the answer and fill the cards. Players and best score are cached
 * separately, so one can be shown at once while the other is still awaited.
 */
#include "screens/menus/ModePanel.h"

#include "puzzle/GameContext.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/shop/PopupChooseSkin.h"

namespace Screens {

void ModePanel::Start() {
    showOrFetchSummary();
    ScreenSounds::Wood();
}

void ModePanel::showOrFetchSummary() {
    RankService& ranks = ScreenServices::Ranks();
    const bool playersCached = ranks.IsReload();
    if (playersCached) {
        // Putting a cached answer writes the same data back to the service, which leaves the cache
        // as it was.
        if (auto answer = ranks.GetTopPlayer()) PutTopPlayer(answer);
        if (auto answer = ranks.GetTopPlayerScore()) {
            PutTopScore(answer);
            // Leaves early only when the score is cached too; otherwise the code below requests
            // the score alone.
            return;
        }
    }
    // Answers may come after this screen is gone; they are then dropped. Each request goes
    // once a connection is there; the cards say how it stands meanwhile.
    Engine::Ref<ModePanel> self = this;
    // Fixed now, since the request may go out later, when GameMode could already have changed.
    const auto mode = static_cast<int32_t>(Puzzle::GameContext::GameMode());
    if (!playersCached) {
        // One request serves three cards: the first card sends it, while the second and the
        // country card just wait for its answer.
        if (auto* c = Top1.Get())
            c->BeginWait([self, mode] {
                ScreenServices::Ranks().RequestTopPlayers(mode, [self](std::optional<ResponseTopPlayer> answer) {
                    if (auto* p = self.Get()) p->PutTopPlayer(answer);
                });
            });
        if (auto* c = Top2.Get()) c->BeginWait();
        if (auto* c = TopCountry.Get()) c->BeginWait();
    }
    // A best score never answered is asked again even with the players cached.
    if (auto* c = TopScore.Get())
        c->BeginWait([self, mode] {
            ScreenServices::Ranks().RequestTopScore(mode, [self](std::optional<ResponseTopScorePlayer> answer) {
                if (auto* p = self.Get()) p->PutTopScore(answer);
            });
        });
}

void ModePanel::PutTopPlayer(const std::optional<ResponseTopPlayer>& answer) {
    if (!answer) return;  // unreadable: the cards wait on, up to their time-out
    // An empty list is a valid answer, but it is not cached, so the reload flag is not set here.
    if (answer->list.empty()) {
        for (TopCard* c : {static_cast<TopCard*>(Top1.Get()), static_cast<TopCard*>(Top2.Get()),
                           static_cast<TopCard*>(TopCountry.Get())})
            if (c) c->ShowNobody();
        return;
    }
    RankService& ranks = ScreenServices::Ranks();
    ranks.SetTopPlayer(*answer);
    const Player::PlayerData& first = answer->list[0];
    if (auto* c = Top1.Get()) c->Config(first);
    if (auto* c = Top2.Get()) {
        if (answer->list.size() > 1) c->Config(answer->list[1]);
        else c->ShowNobody();
    }
    // The country card shows the first player's country; it is not a separate ranking.
    if (auto* c = TopCountry.Get()) c->Config(first.CountryCode, first.CountryName);
    ranks.SetTop1Player(first);
    ranks.SetTopReload(true);
}

void ModePanel::PutTopScore(const std::optional<ResponseTopScorePlayer>& answer) {
    if (!answer) return;
    ScreenServices::Ranks().SetTopPlayerScore(*answer);
    if (auto* c = TopScore.Get()) c->Config(answer->player);
}

void ModePanel::OnClickRank() {
    ScreenSounds::Click();
    ScreenServices::MenuPopups().OpenRankings();
}

void ModePanel::OnClickPlay() {
    ScreenSounds::Click();
    if (auto* p = PopupChooseSkin::Instance()) p->Show();
}

}  // namespace Screens
