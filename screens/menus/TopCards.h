// The difficulty screen's cards: the two best players, the best score and the best player's
// country. Each shows a loading marker until an answer fills it; offline, or when no answer
// comes in time, the card says so in the marker's place.
#pragma once
#include "engine/core/Ref.h"
#include "playerdata/SaveRecords.h"
#include "screens/flow/WaitNote.h"
#include "services/framework/MonoBase.h"

#include <string>

namespace Engine {
class GameObject;
class Label;
class UiImage;
}  // namespace Engine

namespace Screens {

class TopCard : public Tavri::MonoBase {
public:
    Engine::Ref<Engine::GameObject> Loading;  // the spinning marker
    Engine::Ref<Engine::GameObject> Info;     // the filled card
    Engine::Ref<WaitNote> Wait;
    static constexpr const char* NobodyText = "No one yet";
    Engine::Ref<Engine::UiImage> Avatar;
    Engine::Ref<Engine::UiImage> Flag;

    bool IsLoading() const;
    // Waits for the answer `send` asks for (or another card's, without one).
    void BeginWait(std::function<void()> send = {});
    // The answer had no one for this card.
    void ShowNobody();

protected:
    void Update(const Engine::FrameTime& t) override;  // turns the marker
    void showInfo();
    void showFlag(const std::optional<std::string>& countryCode);
};

class TopPlayerItem : public TopCard {
public:
    Engine::Ref<Engine::Label> TxtUsername;
    Engine::Ref<Engine::Label> TxtLevel;
    Engine::Ref<Engine::Label> TxtTime;
    void Config(const Player::PlayerData& record);
};

class TopScorePlayerItem : public TopCard {
public:
    Engine::Ref<Engine::Label> TxtUsername;
    Engine::Ref<Engine::Label> TxtScore;
    void Config(const Player::PlayerData& record);
};

class TopCountryItem : public TopCard {
public:
    Engine::Ref<Engine::Label> TxtCountryName;
    void Config(const std::optional<std::string>& code, const std::optional<std::string>& name);
};

// The cards under `parent`: a framed panel named `name` with a heading, the loading marker
// "Loading", its note "WaitNote/Text" and the info panel "Info" holding the labels.
TopPlayerItem& CreateTopPlayerCard(Engine::GameObject& parent, const std::string& name, const std::string& heading,
                                   Engine::Vec3 position);
TopScorePlayerItem& CreateTopScoreCard(Engine::GameObject& parent, const std::string& name, const std::string& heading,
                                       Engine::Vec3 position);
TopCountryItem& CreateTopCountryCard(Engine::GameObject& parent, const std::string& name, const std::string& heading,
                                     Engine::Vec3 position);

}  // namespace Screens
