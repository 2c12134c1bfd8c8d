#include "online/social/PutRank.h"

#include "online/GameServerClient.h"
#include "online/OnlinePopups.h"
#include "online/social/SocialLink.h"

namespace Online {

void PutRank::Put() {
    const Player::PlayerData* record = OwnRecord();
    if (!record || !IsSignedIn()) return;
    GameServerClient::Get().PutRank(*record, [](bool stored) {
        // Said once a run: every later upload is refused for the same reason.
        static bool told = false;
        if (stored || told || !GameServerClient::Get().RecordsReadOnly()) return;
        told = true;
        ShowMessage(ReadOnlyText);
    });
}

}  // namespace Online
