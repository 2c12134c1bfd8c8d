#include "online/social/SocialLink.h"

#include "engine/core/App.h"
#include "playerdata/PlayerManager.h"

namespace Online {

namespace {
// The run's link: the installed one, else a disconnected default.
struct LinkSlot {
    SocialLink* Installed = nullptr;
    SocialLink Disconnected;
};
LinkSlot& slot() { return Engine::App::Current().State<LinkSlot>(); }
}  // namespace

SocialLink& SocialLink::Get() {
    LinkSlot& s = slot();
    return s.Installed ? *s.Installed : s.Disconnected;
}

void SocialLink::Set(SocialLink* link) { slot().Installed = link; }

const Player::PlayerData* OwnRecord() { return Player::PlayerManager::GetPlayerData(); }

std::string OwnFbId() {
    const Player::PlayerData* data = OwnRecord();
    return data && data->FbId ? *data->FbId : std::string();
}

bool IsSignedIn() { return !OwnFbId().empty(); }

}  // namespace Online
