// Uploads the player's record to the game server's rankings, only for a player
// who has signed in.
#pragma once

namespace Online {

class PutRank {
public:
    static void Put();
};

}  // namespace Online
