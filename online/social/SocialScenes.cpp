/*
 * Hooks chat, rankings and challenge popups into the screens through callbacks.
 * InstallSocialServices fills program-wide slots once for the run, while AddSocialToScreens and
 * DecorateWithMatchChat only wrap builders that run later, when a scene is made. Each wrapper
 * keeps the callback it replaces and calls it first, so additions stack up in the order they were
 * installed.
 */
#include "online/social/SocialScenes.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Drawable.h"
#include "online/social/AvatarCache.h"
#include "online/social/LobbyChat.h"
#include "online/social/MatchChat.h"
#include "online/social/OnlineRankService.h"
#include "online/social/PopupChallengeMe.h"
#include "online/social/PopupRanks.h"
#include "online/ChallengePanel.h"
#include "online/OnlineScreen.h"
#include "services/remote/DownloadTextureCustom.h"
#include "services/remote/VeskExecute.h"
#include "screens/flow/ScreenWidgets.h"

namespace Online {

void InstallSocialServices(const std::string& avatarTemplate) {
    static OnlineRankService service;
    Screens::MenuPopupService* before = &Screens::ScreenServices::MenuPopups();
    // The previous service must be read before Install below. On a repeated call it can be this
    // same static object, and capturing it would make the opener forward to itself; the opener set
    // by the first call is kept instead.
    if (before != &service)
        service.ShareOpener = [before] { before->OpenShare(); };
    service.Install();
    PlayerChallengeItem::PhraseText() = &ChatPanel::GetChat;
    AvatarCache::AddressTemplate() = avatarTemplate;
    // Passed as a function, so the server is looked up when an address is needed rather than fixed
    // here.
    AvatarCache::ServerAddress() = [] { return VeskGame::VeskExecute::ChosenServer(); };
    AvatarCache::SetDownloader([](const std::string& url, std::function<void(const std::string&)> done) {
        VeskGame::DownloadTextureCustom::Download(url, std::move(done));
    });
}

void AddSocialToScreens(Screens::ScreenScenesOptions& options) {
    // Copied out before the slot is overwritten. The new lambda captures the copy, so it neither
    // calls itself nor refers to `options` after this function returns.
    auto menu = options.MenuCanvasExtras;
    options.MenuCanvasExtras = [menu](Engine::GameObject& canvas) {
        if (menu) menu(canvas);
        // The chat's bubble before the challenge list, so the list covers it when open.
        PopupChat::Create(canvas, {290.f, 575.f, 0.f});
        PopupChallengeMe::Create(canvas);
    };
    auto mode = options.ModeCanvasExtras;
    options.ModeCanvasExtras = [mode](Engine::GameObject& canvas) {
        if (mode) mode(canvas);
        PopupRanks::Create(canvas);
    };
    auto online = options.OnlineExtras;
    options.OnlineExtras = [online](Engine::Scene& scene, bool tallPhone) {
        if (online) online(scene, tallPhone);
        // Every canvas is called "Canvas" and the first is the backdrop: the chat and the
        // rankings belong on the lobby's own canvas, over its content.
        std::vector<OnlineScreen*> lobbies;
        scene.GetAll(lobbies, true);
        Engine::GameObject* found = lobbies.empty() ? nullptr : &lobbies.front()->GetGameObject();
        // Without the lobby's own screen, the canvas drawn last.
        for (auto& root : scene.Roots()) {
            // With a lobby found the loop ends at its first root; otherwise `found` starts null
            // and is only ever set to a root that has a Canvas, which makes the dereference below
            // valid.
            if (found && !lobbies.empty()) break;
            auto* c = root->Get<Engine::Canvas>();
            // On equal sorting orders the later root wins: orders 0, 5, 5 pick the third.
            if (c && (!found || c->SortingOrder >= found->Get<Engine::Canvas>()->SortingOrder)) found = root.get();
        }
        if (!found) return;
        Engine::GameObject& canvas = *found;
        // Before the lobby's own popups and message box, which open over anything.
        Engine::GameObject* firstPopup = canvas.Find("PopupHostMatch");
        const int at = firstPopup ? firstPopup->SiblingIndex() : -1;
        PopupChat& chat = PopupChat::Create(canvas, {290.f, tallPhone ? 400.f : 440.f, 0.f});
        PopupRankChallenge& ranks = PopupRankChallenge::Create(canvas);
        // Without that popup the new objects stay where Create put them.
        if (at < 0) return;
        // All three take the same index, each pushing the earlier ones back. With the popup at 4,
        // the result is button 4, chat 5, rankings 6, popup 7.
        ranks.GetGameObject().SetSiblingIndex(at);
        chat.GetGameObject().SetSiblingIndex(at);
        if (auto* button = chat.ChatButton.Get()) button->SetSiblingIndex(at);
    };
}

std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> DecorateWithMatchChat(
    std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> inner) {
    return [inner](Engine::Scene& scene, const Puzzle::MainGameSceneParts& parts) {
        if (inner) inner(scene, parts);
        // Over the board and the match panel.
        Engine::GameObject& canvas = Screens::ScreenWidgets::Canvas(scene, false, 20);
        canvas.Name = "MatchChatCanvas";
        BuildMatchChat(canvas, {-300.f, 400.f, 0.f}, {0.f, 80.f, 0.f});
    };
}

}  // namespace Online
