// One leaderboard row: position, avatar, flag, name, and the level and time of the current
// difficulty. The result popups show the leader with it.
#pragma once
#include "engine/core/Ref.h"
#include "playerdata/SaveRecords.h"
#include "services/framework/MonoBase.h"

#include <optional>
#include <string>

namespace Engine {
class GameObject;
class Label;
class UiImage;
}  // namespace Engine

namespace Screens {

// The flag sprite of a country code: "Flags/default" for an empty code, else "Flags/" + the
// code in lower case; none when there is no such picture.
std::optional<std::string> FlagSprite(const std::optional<std::string>& countryCode);
// Shows that picture on `flag` (made visible); a code without a picture leaves it as it was.
void ShowFlag(Engine::UiImage* flag, const std::optional<std::string>& countryCode);

class RankItem : public Tavri::MonoBase {
public:
    Engine::Ref<Engine::Label> TxtStt;
    Engine::Ref<Engine::Label> TxtUsername;
    Engine::Ref<Engine::Label> TxtLevel;
    Engine::Ref<Engine::Label> TxtTime;
    Engine::Ref<Engine::UiImage> Avatar;
    Engine::Ref<Engine::UiImage> Flag;
    Engine::Ref<Engine::UiImage> Verified;   // the server re-played the wins behind this row

    // stt -1 hides the position.
    void Config(int stt, const Player::PlayerData& record);
    // Hidden until a ranking answer says so.
    void ShowVerified(bool verified);

    // A row of `width` under `parent`, named `name`, with its labels and pictures.
    static RankItem& Create(Engine::GameObject& parent, const std::string& name, float width, Engine::Vec3 position);
};

}  // namespace Screens
