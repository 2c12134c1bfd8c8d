#include "online/social/PutRank.h"

#include "online/GameServerClient.h"
#include "online/OnlinePopups.h"
#include "online/social/SocialLink.h"

namespace Online {

void PutRank::Put() {
    const Player::PlayerData* record = OwnRecord();
    if (!record || !IsSignedIn()) return;
    auto& client = GameServerClient::Get();
    client.PutRank(*record);
    // The CONNECT answer said so: this upload is refused like every other. Said once a run.
    static bool told = false;
    if (told || !client.RecordsReadOnly()) return;
    told = true;
    ShowMessage(ReadOnlyText);
}

}  // namespace Online
