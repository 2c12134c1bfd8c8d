// The leaderboards: PopupRanks for the single-play difficulty of the screen, PopupRankChallenge
// for online play. Each shows the player's own row without a number (or the login button),
// then the rows of this run's cache or of the server's ranking answer, once per scene.
// Only the first answer with rows fills the cache and the list: a popup reopened before its
// first answer asks again, and a second answer must not add every row twice.
#pragma once
#include "engine/core/Ref.h"
#include "online/social/ListPopup.h"
#include "online/WireRecords.h"
#include "puzzle/GameContext.h"
#include "services/framework/MonoBase.h"
#include "services/framework/Singletons.h"

namespace Engine {
class GameObject;
class Label;
class UiImage;
}  // namespace Engine

namespace Screens {
class RankItem;
}

namespace Online {

// One online leaderboard row: position, name, wins, losses and stars.
class RankChallengeItem : public Tavri::MonoBase {
public:
    Engine::Ref<Engine::Label> TxtStt;
    Engine::Ref<Engine::Label> TxtUsername;
    Engine::Ref<Engine::Label> TxtWin;
    Engine::Ref<Engine::Label> TxtLose;
    Engine::Ref<Engine::Label> TxtStar;
    Engine::Ref<Engine::UiImage> Avatar;
    Engine::Ref<Engine::UiImage> Flag;

    // stt -1 hides the position.
    void Config(int stt, const Player::PlayerData& record);
    static RankChallengeItem& Create(Engine::GameObject& parent, const std::string& name, float width,
                                     Engine::Vec3 position);
};

// The shared behaviour; Self names the popup (one instance per scene), Row its row type.
template <class Self, class Row>
class RankListPopup : public Tavri::SingletonGame<Self> {
public:
    static constexpr const char* EmptyText = "No one is ranked yet.";
    ListPopupParts Parts;
    Engine::Ref<Row> YourRank;
    bool _isLoaded = false;

    void Show();
    void Hide();
    void Init();
    void OnClickLogin();
    // The server's ranking of `mode`.
    static void OnAnswer(Puzzle::GameDifficult mode, const ResponseRank& answer);

protected:
    void showOwnRow();
    // `verified[i]` marks row i as backed by replays (missing: not).
    void addRows(const std::vector<Player::PlayerData>& rows, const std::vector<bool>& verified);
    static Self& build(Engine::GameObject& canvas, const std::string& name, const std::string& title);
};

class PopupRanks : public RankListPopup<PopupRanks, Screens::RankItem> {
public:
    static Puzzle::GameDifficult Mode() { return Puzzle::GameContext::GameMode(); }
    // "PopupRanks/Dim/Box". Closed.
    static PopupRanks& Create(Engine::GameObject& canvas);
};

class PopupRankChallenge : public RankListPopup<PopupRankChallenge, RankChallengeItem> {
public:
    static Puzzle::GameDifficult Mode() { return Puzzle::GameDifficult::Challenge; }
    // "PopupRankChallenge/Dim/Box". Closed.
    static PopupRankChallenge& Create(Engine::GameObject& canvas);
};

}  // namespace Online
