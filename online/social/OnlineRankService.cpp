/*
 * Connects the screens' rank and menu-popup interfaces to online play. Cache reads and writes,
 * uploads and pictures are passed straight on, while the two leaderboard requests keep the
 * caller's function here and run it when the server's answer event arrives. Those event handlers
 * capture nothing and find the service through the installed pointer, so Install must have run
 * before an answer can reach a screen.
 */
#include "online/social/OnlineRankService.h"

#include "online/GameServerClient.h"
#include "online/OnlinePopups.h"
#include "online/social/AvatarCache.h"
#include "online/social/PopupChallengeMe.h"
#include "online/social/PopupRanks.h"
#include "online/social/PutRank.h"
#include "online/social/RankCache.h"
#include "puzzle/GameContext.h"

namespace Online {

namespace {
// Not owned: the installed service has to outlive its use by the screens and by late answers. Null
// until Install runs.
OnlineRankService* installed = nullptr;

// The run's fixed handlers of the two answers, each to whichever screen asked last.
struct TopAnswers {};
struct ScoreAnswers {};
}  // namespace

void OnlineRankService::Put() { PutRank::Put(); }
bool OnlineRankService::IsReload() { return RankCache::IsReload(); }
void OnlineRankService::SetTopReload(bool flag) { RankCache::SetTopReload(flag); }
std::optional<Screens::ResponseTopPlayer> OnlineRankService::GetTopPlayer() { return RankCache::GetTopPlayer(); }
std::optional<Screens::ResponseTopScorePlayer> OnlineRankService::GetTopPlayerScore() {
    return RankCache::GetTopPlayerScore();
}
void OnlineRankService::SetTopPlayer(const Screens::ResponseTopPlayer& answer) { RankCache::SetTopPlayer(answer); }
void OnlineRankService::SetTopPlayerScore(const Screens::ResponseTopScorePlayer& answer) {
    RankCache::SetTopPlayerScore(answer);
}
std::optional<Player::PlayerData> OnlineRankService::Top1Player() { return RankCache::Top1Player(); }
void OnlineRankService::SetTop1Player(const Player::PlayerData& player) { RankCache::Top1Player() = player; }

// False without a connection means the answer will not be called and the earlier asker's function
// stays in place. Otherwise the new function replaces the old one, so a screen that asked before
// gets nothing more. The function is stored and the handler registered before the request goes
// out, and it is kept after use, so a further answer runs it again.
bool OnlineRankService::RequestTopPlayers(int32_t mode,
                                          std::function<void(std::optional<Screens::ResponseTopPlayer>)> answer) {
    GameServerClient& client = GameServerClient::Get();
    if (!client.IsConnected()) return false;
    topAnswer = std::move(answer);
    client.ListenOnce<TopAnswers>(client.Events().TopPlayers, [](const std::optional<Screens::ResponseTopPlayer>& top) {
        if (auto* self = Installed(); self && self->topAnswer) self->topAnswer(top);
    });
    return client.RequestTopPlayers(mode);
}

// Works like RequestTopPlayers but with its own slot and handler tag, so both requests can be
// pending without replacing each other's function.
bool OnlineRankService::RequestTopScore(int32_t mode,
                                        std::function<void(std::optional<Screens::ResponseTopScorePlayer>)> answer) {
    GameServerClient& client = GameServerClient::Get();
    if (!client.IsConnected()) return false;
    scoreAnswer = std::move(answer);
    client.ListenOnce<ScoreAnswers>(client.Events().TopScore,
                                    [](const std::optional<Screens::ResponseTopScorePlayer>& top) {
                                        if (auto* self = Installed(); self && self->scoreAnswer) self->scoreAnswer(top);
                                    });
    return client.RequestTopScore(mode);
}

void OnlineRankService::ShowAvatar(Engine::Ref<Engine::UiImage> image, const std::optional<std::string>& fbId) {
    AvatarCache::ShowAvatar(std::move(image), fbId);
}

std::string OnlineRankService::ConnectionLine() { return WaitConnectionLine(); }

void OnlineRankService::OpenShare() {
    if (ShareOpener) ShareOpener();
}

void OnlineRankService::OpenChallengeMe() {
    if (PopupChallengeMe::HasInstance())
        if (auto* p = PopupChallengeMe::Instance()) p->Show();
}

// The lobby holds the online board, the difficulty screen the single-play one.
void OnlineRankService::OpenRankings() {
    // The order decides: if both popups exist, the online board opens. With neither, the call does
    // nothing.
    if (PopupRankChallenge::HasInstance()) {
        if (auto* p = PopupRankChallenge::Instance()) p->Show();
    } else if (PopupRanks::HasInstance()) {
        if (auto* p = PopupRanks::Instance()) p->Show();
    }
}

// Installing another service replaces this one in all three places, and answers still on their way
// then go to the new one.
void OnlineRankService::Install() {
    installed = this;
    Screens::ScreenServices::SetRanks(this);
    Screens::ScreenServices::SetMenuPopups(this);
}

OnlineRankService* OnlineRankService::Installed() { return installed; }

}  // namespace Online
