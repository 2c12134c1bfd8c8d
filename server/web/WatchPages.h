// GET /watch, /watch/<room code>, /dashboard and their scripts: static files read at start from the
// server's web folder (installed beside it), served with their types, caching headers and a
// Content-Security-Policy that allows no inline script.
#pragma once

#include "server/transport/HttpRoutes.h"

#include <filesystem>
#include <string>

namespace capsa::server {

// The web folder: `configured` when given; else "web" beside the executable (the build
// tree), else ../share/capsa-server/web (an installed server).
std::filesystem::path FindWebDir(const std::string& configured);

// False (and the pages answer 404) when `dir` lacks a file the pages need: logged once.
bool AddWatchRoutes(HttpRoutes& routes, const std::filesystem::path& dir);

} // namespace capsa::server
