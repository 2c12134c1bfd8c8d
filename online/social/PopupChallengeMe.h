// The challenge-me popup of the main menu: the players the server offers for challenges, each
// with a button that sends a push invitation with this player's room code (once per player per
// run), and an invitation of friends through the social network.
#pragma once
#include "engine/core/Ref.h"
#include "online/WireRecords.h"
#include "online/social/ListPopup.h"
#include "playerdata/SaveRecords.h"
#include "services/framework/MonoBase.h"
#include "services/framework/Singletons.h"

#include <string>

namespace Engine {
class GameObject;
class Label;
class UiImage;
}  // namespace Engine

namespace Online {

class ChallengeMeItem : public Tavri::MonoBase {
public:
    Engine::Ref<Engine::Label> TxtUsername;
    Engine::Ref<Engine::UiImage> Avatar;
    Engine::Ref<Engine::UiImage> Flag;
    Engine::Ref<Engine::GameObject> ButtonChallenge;
    Engine::Ref<Engine::GameObject> TxtSent;  // stands where the button was once invited
    Player::PlayerData _config;

    void Config(const Player::PlayerData& record);
    void OnClickChallenge();
    static ChallengeMeItem& Create(Engine::GameObject& parent, const std::string& name, float width);
};

class PopupChallengeMe : public Tavri::SingletonGame<PopupChallengeMe> {
public:
    ListPopupParts Parts;
    bool _isLoaded = false;

    static constexpr const char* EmptyText = "No players to challenge yet.";
    static constexpr const char* NoRoomText = "You must create room and get room code.";
    static constexpr const char* InviteText = "Vorna, Best Puzzle Game For Free Time.";
    // "Room Code : <code> - <name> Challenge You!"
    static std::string InvitationText(const std::string& roomCode, const std::string& username);

    void Show();
    void Init();
    void Hide();
    void OnClickInviteFriend();
    // The server's list of players to challenge.
    static void OnAnswer(const ResponseRank& answer);

    // "PopupChallengeMe/Dim/Box" with the list and "InviteFriend". Closed.
    static PopupChallengeMe& Create(Engine::GameObject& canvas);
};

}  // namespace Online
