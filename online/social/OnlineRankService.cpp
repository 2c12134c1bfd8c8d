#include "online/social/OnlineRankService.h"

#include "online/social/AvatarCache.h"
#include "online/social/PopupChallengeMe.h"
#include "online/social/PopupRanks.h"
#include "online/social/PutRank.h"
#include "online/social/RankCache.h"
#include "online/social/SocialLink.h"
#include "puzzle/GameContext.h"

namespace Online {

namespace {
OnlineRankService* installed = nullptr;

template <class T>
std::optional<T> parsed(const std::string& json) {
    auto result = JsonUtils::ParserDataFromJsonString<T>(json);
    if (!result) return std::nullopt;
    return std::move(result).value();
}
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

bool OnlineRankService::RequestTopPlayers(int32_t mode,
                                          std::function<void(std::optional<Screens::ResponseTopPlayer>)> answer) {
    SocialLink& link = SocialLink::Get();
    if (!link.IsConnected()) return false;
    topAnswer = std::move(answer);
    link.Send("top.ranks", SocialLink::Json{{"mode", mode}}, 0, [](const std::string& json) {
        if (auto* self = Installed(); self && self->topAnswer) self->topAnswer(parsed<Screens::ResponseTopPlayer>(json));
    });
    return true;
}

bool OnlineRankService::RequestTopScore(int32_t mode,
                                        std::function<void(std::optional<Screens::ResponseTopScorePlayer>)> answer) {
    SocialLink& link = SocialLink::Get();
    if (!link.IsConnected()) return false;
    scoreAnswer = std::move(answer);
    link.Send("topScore.ranks", SocialLink::Json{{"mode", mode}}, 0, [](const std::string& json) {
        if (auto* self = Installed(); self && self->scoreAnswer)
            self->scoreAnswer(parsed<Screens::ResponseTopScorePlayer>(json));
    });
    return true;
}

void OnlineRankService::ShowAvatar(Engine::Ref<Engine::UiImage> image, const std::optional<std::string>& fbId) {
    AvatarCache::ShowAvatar(std::move(image), fbId);
}

void OnlineRankService::OpenShare() {
    if (ShareOpener) ShareOpener();
}

void OnlineRankService::OpenChallengeMe() {
    if (PopupChallengeMe::HasInstance())
        if (auto* p = PopupChallengeMe::Instance()) p->Show();
}

// The lobby holds the online board, the difficulty screen the single-play one.
void OnlineRankService::OpenRankings() {
    if (PopupRankChallenge::HasInstance()) {
        if (auto* p = PopupRankChallenge::Instance()) p->Show();
    } else if (PopupRanks::HasInstance()) {
        if (auto* p = PopupRanks::Instance()) p->Show();
    }
}

void OnlineRankService::Install() {
    installed = this;
    Screens::ScreenServices::SetRanks(this);
    Screens::ScreenServices::SetMenuPopups(this);
}

OnlineRankService* OnlineRankService::Installed() { return installed; }

}  // namespace Online
