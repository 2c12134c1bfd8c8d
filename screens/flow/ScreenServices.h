// What the screens ask of parts that live elsewhere or are not built yet: adverts, the social
// login, the rankings (upload, cache and the top-card requests), the rate prompt's counter and
// the menu's popups of other subsystems. Each starts as a default that does nothing visible;
// the owning part installs its own when it joins the game. Installed services are not owned.
#pragma once
#include "engine/core/Ref.h"
#include "playerdata/SaveRecords.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {
class UiImage;
}

namespace Screens {

// The advert mediator: banners per screen, interstitials per moment.
class AdvertService {
public:
    virtual ~AdvertService() = default;
    virtual void ShowBanner(std::string_view placement) { (void)placement; }
    virtual void ShowInter(std::string_view placement) { (void)placement; }
};

// The social-network sign-in. onSuccess runs only after a completed login.
class SocialService {
public:
    virtual ~SocialService() = default;
    virtual void LoginFacebook(std::function<void()> onSuccess) { (void)onSuccess; }
    // Invites friends through the social network with `message`; onDone after the dialog.
    virtual void InviteFriend(const std::string& message, std::function<void()> onDone) {
        (void)message;
        (void)onDone;
    }
    // The platform's achievements view.
    virtual void ShowAchievementUI() {}
};

// A top-players answer and a top-score answer of the leaderboards.
struct ResponseTopPlayer {
    std::vector<Player::PlayerData> list;
};
struct ResponseTopScorePlayer {
    Player::PlayerData player;
};
CAPSA_JSON_RECORD(ResponseTopPlayer, list)
CAPSA_JSON_RECORD(ResponseTopScorePlayer, player)

// The leaderboards: the record upload, the per-difficulty cache of the current difficulty and
// the two requests of the difficulty screen. Requests return false when nothing was sent
// (no connection); their answers arrive later, on the main thread.
class RankService {
public:
    virtual ~RankService() = default;
    virtual void Put() {}
    virtual bool IsReload() { return false; }
    virtual void SetTopReload(bool flag) { (void)flag; }
    virtual std::optional<ResponseTopPlayer> GetTopPlayer() { return std::nullopt; }
    virtual std::optional<ResponseTopScorePlayer> GetTopPlayerScore() { return std::nullopt; }
    virtual void SetTopPlayer(const ResponseTopPlayer& answer) { (void)answer; }
    virtual void SetTopPlayerScore(const ResponseTopScorePlayer& answer) { (void)answer; }
    // The leader shown on the result popups.
    virtual std::optional<Player::PlayerData> Top1Player() { return std::nullopt; }
    virtual void SetTop1Player(const Player::PlayerData& player) { (void)player; }
    virtual bool RequestTopPlayers(int32_t mode, std::function<void(std::optional<ResponseTopPlayer>)> answer) {
        (void)mode;
        (void)answer;
        return false;
    }
    virtual bool RequestTopScore(int32_t mode, std::function<void(std::optional<ResponseTopScorePlayer>)> answer) {
        (void)mode;
        (void)answer;
        return false;
    }
    // What a wait on the game server says of the connection: "" while connected, else why
    // no answer can come yet.
    virtual std::string ConnectionLine() { return {}; }
    // A player's picture on a row or card; the default shows the placeholder.
    virtual void ShowAvatar(Engine::Ref<Engine::UiImage> image, const std::optional<std::string>& fbId);
};

// The rate prompt's counter of games finished in this run (the prompt itself decides when to
// open the rate popup). The default just counts.
class RateService {
public:
    virtual ~RateService() = default;
    virtual void AddFinishedGame() { ++rate; }
    virtual int32_t Rate() const { return rate; }

private:
    int32_t rate = 0;
};

// Popups of the main menu that belong to other parts: sharing, challenge invitations and the
// rankings of the difficulty screen.
class MenuPopupService {
public:
    virtual ~MenuPopupService() = default;
    virtual void OpenShare() {}
    virtual void OpenChallengeMe() {}
    virtual void OpenRankings() {}
};

class ScreenServices {
public:
    static AdvertService& Adverts();
    static SocialService& Social();
    static RankService& Ranks();
    static RateService& Rate();
    static MenuPopupService& MenuPopups();

    // nullptr puts the default back.
    static void SetAdverts(AdvertService* service);
    static void SetSocial(SocialService* service);
    static void SetRanks(RankService* service);
    static void SetRate(RateService* service);
    static void SetMenuPopups(MenuPopupService* service);
    // Every default back, with a fresh rate counter (tests, a new run).
    static void ResetAll();
};

}  // namespace Screens
