/*
 * Runs sign-in as a chain: LoginFacebook asks for the login, HandleResult stores the id and
 * queries the name, UserCallBack stores the name and reports success. Share and InviteFriend are
 * single steps that carry their callback in the closure.
 */
#include "services/social/TavriFacebookManager.h"

#include "engine/core/Log.h"
#include "playerdata/PlayerManager.h"

namespace Tavri {

void TavriFacebookManager::LoginFacebook(std::function<void()> callback) {
    // There is one slot for the callback: a second login started before the first ends replaces
    // it, and it is not cleared after running.
    loginSuccessCallback = std::move(callback);
    Engine::Ref<TavriFacebookManager> self(this);
    SocialSdks::Current().LogInWithReadPermissions({"public_profile", "email"}, [self](const LoginResult& r) {
        if (auto* me = self.Get()) me->HandleResult(r);
    });
}

void TavriFacebookManager::HandleResult(const LoginResult& result) {
    if (!result.LoggedIn()) return;  // cancelled or failed: nothing further
    // The id is stored before the name query because UserCallBack checks FbId before reporting
    // success. It stays stored even if that query fails.
    Player::PlayerManager::SetFbId(result.UserId);
    Engine::Ref<TavriFacebookManager> self(this);
    SocialSdks::Current().GraphGet("me?fields=name", [self](const GraphResult& r) {
        if (auto* me = self.Get()) me->UserCallBack(r);
    });
}

void TavriFacebookManager::UserCallBack(const GraphResult& result) {
    auto fail = [](const std::string& why) { Engine::Log::Info("ERROR : - LeaderSceneManager : " + why); };
    if (!result.Error.empty()) return fail(result.Error);
    auto name = JsonUtils::ParserDataFromJsonString<FbName>(result.RawResult);
    if (!name) return fail(name.error());
    Player::PlayerManager::SetUsername(name.value().name);
    const auto* player = Player::PlayerManager::GetPlayerData();
    // An empty or absent FbId suppresses the callback although the name has been stored.
    if (player && player->FbId && !player->FbId->empty() && loginSuccessCallback) loginSuccessCallback();
}

void TavriFacebookManager::Share(const std::string& url, const std::string& title, const std::string& content,
                                 std::function<void()> callback) {
    SocialSdks::Current().ShareLink(url, title, content, [callback](const DialogResult& r) {
        if (r.Succeeded() && callback) callback();
    });
}

void TavriFacebookManager::InviteFriend(const std::string& content, std::function<void()> callback) {
    SocialSdks::Current().AppRequest(content, [callback](const DialogResult& r) {
        if (r.Succeeded() && callback) callback();
    });
}

}  // namespace Tavri
