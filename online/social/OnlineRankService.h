// The screens' leaderboard service and menu popups filled by online play: the record upload,
// the per-difficulty cache, the difficulty screen's two requests over the socket session, the
// players' pictures, and the rankings and challenge-me popups.
#pragma once
#include "screens/flow/ScreenServices.h"

#include <functional>

namespace Online {

class OnlineRankService : public Screens::RankService, public Screens::MenuPopupService {
public:
    void Put() override;
    bool IsReload() override;
    void SetTopReload(bool flag) override;
    std::optional<Screens::ResponseTopPlayer> GetTopPlayer() override;
    std::optional<Screens::ResponseTopScorePlayer> GetTopPlayerScore() override;
    void SetTopPlayer(const Screens::ResponseTopPlayer& answer) override;
    void SetTopPlayerScore(const Screens::ResponseTopScorePlayer& answer) override;
    std::optional<Player::PlayerData> Top1Player() override;
    void SetTop1Player(const Player::PlayerData& player) override;
    // The answers go through one fixed handler per run to whichever screen asked last.
    bool RequestTopPlayers(int32_t mode, std::function<void(std::optional<Screens::ResponseTopPlayer>)> answer) override;
    bool RequestTopScore(int32_t mode, std::function<void(std::optional<Screens::ResponseTopScorePlayer>)> answer) override;
    void ShowAvatar(Engine::Ref<Engine::UiImage> image, const std::optional<std::string>& fbId) override;
    std::string ConnectionLine() override;

    void OpenShare() override;
    void OpenChallengeMe() override;
    void OpenRankings() override;
    // The share popup belongs to the social services; they set how it opens.
    std::function<void()> ShareOpener;

    // Installs this as the screens' rank and menu-popup service.
    void Install();
    static OnlineRankService* Installed();

private:
    std::function<void(std::optional<Screens::ResponseTopPlayer>)> topAnswer;
    std::function<void(std::optional<Screens::ResponseTopScorePlayer>)> scoreAnswer;
};

}  // namespace Online
