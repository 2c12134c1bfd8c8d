// The operator's requests to a running server, and the command line that sends them:
// `POST /admin/release-player?id=ID` with `Authorization: Bearer <operator token>` frees a
// player id whose token was lost (a reinstall), so that the player's next connection claims
// it afresh; `POST /admin/delete-player?id=ID` deletes everything kept of a player (claim, rank
// record, replays, verified totals). The operator token is read from a file by both sides and
// never logged.
#pragma once

#include "server/game/GameHub.h"
#include "server/transport/HttpRoutes.h"

#include <optional>
#include <string>

namespace capsa::server {

// The token in `path` (surrounding white space dropped); nullopt with `error` set when the
// file cannot be read or holds no token of at least 16 characters.
std::optional<std::string> ReadOperatorToken(const std::string& path, std::string& error);

// True when an Authorization header value is "Bearer <token>"; compared in constant time.
bool PresentsOperatorToken(std::string_view authorization, const std::string& token);

// Registers the operator's routes, answered only to requests that present `token`.
void AddOperatorRoutes(HttpRoutes& routes, GameHub& game, std::string token);

// `capsa-server release-player ID --server URL --token-file PATH`: exit 0 once the server
// released the id, 1 when it refused or could not be reached, 2 on bad arguments.
int ReleasePlayerCommand(int argc, char** argv);

} // namespace capsa::server
