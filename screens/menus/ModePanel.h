// The difficulty screen's body: the leaderboard summary of the difficulty (two best players,
// best score, best country), shown from the cache while it is fresh or asked of the server,
// the rankings button and the play button that opens the skin chooser.
#pragma once
#include "engine/core/Ref.h"
#include "screens/flow/ScreenServices.h"
#include "screens/menus/TopCards.h"
#include "services/framework/Singletons.h"

#include <optional>

namespace Screens {

class ModePanel : public Tavri::SingletonGame<ModePanel> {
public:
    Engine::Ref<TopPlayerItem> Top1;
    Engine::Ref<TopPlayerItem> Top2;
    Engine::Ref<TopScorePlayerItem> TopScore;
    Engine::Ref<TopCountryItem> TopCountry;

    void OnClickRank();
    void OnClickPlay();
    void PutTopPlayer(const std::optional<ResponseTopPlayer>& answer);
    void PutTopScore(const std::optional<ResponseTopScorePlayer>& answer);

protected:
    void Start() override;

private:
    void showOrFetchSummary();
};

}  // namespace Screens
