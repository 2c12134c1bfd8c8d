// Player pictures drawn from the id alone, so players look different without any outside
// picture service: the same id always gives the same PNG, other ids another colour pair and
// pattern (a mirrored 5 by 5 tile pattern on a round badge).
#pragma once

#include "server/transport/HttpRoutes.h"

#include <string>
#include <string_view>

namespace capsa::server {

constexpr int AvatarSize = 80;

// The PNG file of id's picture, size by size pixels (clamped to 16..256).
std::string AvatarPng(std::string_view id, int size = AvatarSize);

// The id of a request path "/avatar/<percent-encoded id>" (an optional ".png" ends it); none
// for other paths, empty ids and ids longer than 64 bytes.
bool AvatarIdFromPath(std::string_view path, std::string& id);

// GET /avatar/<id>: the id's picture as image/png; 404 for a path that names no id.
void AddAvatarRoute(HttpRoutes& routes);

} // namespace capsa::server
