// Pictures downloaded from a real HTTP server on loopback and decoded into sprites.
#include "LoopbackHttpServer.h"

#include "engine/core/App.h"
#include "engine/render/SpriteCollection.h"
#include "services/remote/DownloadTextureCustom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using VeskGame::DownloadTextureCustom;
using TestNet::Reply;

namespace {

// A 3x2 RGBA picture: red, green, blue / (10,20,30), (40,50,60,128), white.
const std::string Png(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x02\x08\x06\x00\x00"
    "\x00\x9d\x74\x66\x1a\x00\x00\x00\x1d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x0c\x19\xfe\xff\x67\xe0\x12"
    "\x91\xfb\xaf\x61\x64\xd3\xf0\x1f\x08\x00\x8d\x9b\x0c\x48\xc2\xbb\x8a\x9d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
    "\x60\x82",
    86);

// Two good requests for one address and one for a broken file share a callback list, so three
// callbacks are due from two distinct addresses.
TEST(DownloadTexture, DecodesOncePerAddressAndKeepsThePlaceholderOnFailure) {
    TestNet::LoopbackHttpServer server;
    server.Set("/icon.png", Reply{.Body = Png});
    server.Set("/broken.png", Reply{.Body = "<html>not a picture</html>"});
    Engine::App app;
    app.RegisterScene("S", [](Engine::Scene&) {});
    app.LoadScene("S");
    app.Step(0.f);

    std::vector<std::string> done;
    for (int i = 0; i < 2; ++i)
        DownloadTextureCustom::Download(server.Url("/icon.png"), [&](const std::string& s) { done.push_back(s); });
    DownloadTextureCustom::Download(server.Url("/broken.png"), [&](const std::string& s) { done.push_back(s); });
    const auto icon = DownloadTextureCustom::SpriteNameFor(server.Url("/icon.png"));
    const auto broken = DownloadTextureCustom::SpriteNameFor(server.Url("/broken.png"));
    ASSERT_NE(Engine::SpriteCollection::Find(icon), nullptr);  // the placeholder, at once
    // The placeholder is 4 pixels wide and the served picture 3, so the width tells which of the
    // two a sprite holds.
    EXPECT_EQ(Engine::SpriteCollection::Find(icon)->Pixels.Width, 4);
    // The server answers on other threads in real time, while the app's steps carry the results
    // on, so the loop needs both the step and the sleep. 400 rounds of at least 5 ms bound the
    // wait instead of hanging.
    for (int i = 0; i < 400 && done.size() < 3; ++i) {
        app.Step(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(server.Count("/icon.png"), 1);

    const auto& pixels = Engine::SpriteCollection::Find(icon)->Pixels;
    ASSERT_EQ(pixels.Width, 3);
    ASSERT_EQ(pixels.Height, 2);
    EXPECT_EQ(pixels.Rgba[0], 255);  // red top-left
    // Pixel 4 is row 1 times width 3 plus column 1. At four bytes a pixel, plus 3 for alpha, this
    // is byte 19.
    EXPECT_EQ(pixels.Rgba[4 * 4 + 3], 128);  // the half-transparent pixel
    // The failed download still called back, but its sprite kept the placeholder.
    EXPECT_EQ(Engine::SpriteCollection::Find(broken)->Pixels.Width, 4);

    // Asked again later: answered from the cache, no new request.
    DownloadTextureCustom::Download(server.Url("/icon.png"), [&](const std::string& s) { done.push_back(s); });
    // No step has run since the request, so a cached picture calls back before Download returns.
    EXPECT_EQ(done.size(), 4u);
    EXPECT_EQ(server.Count("/icon.png"), 1);
}

}  // namespace
