// What the chat, phrase, ranking and invitation parts reach the server by: the game-server
// client's link (see online/ServerLink.h), and the player's own record.
#pragma once
#include "online/ServerLink.h"

#include <string>

namespace Online {

using SocialLink = ServerLink;

// The player's own record, or none before the document is loaded.
const Player::PlayerData* OwnRecord();
// True when the player has signed in (a non-empty social id).
bool IsSignedIn();
std::string OwnFbId();

}  // namespace Online
