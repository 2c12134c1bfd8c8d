/*
 * Runs sign-in as a chain of callbacks: LoginFacebook asks for the login, HandleResult stores the
 * id and asks for the name, and UserCallBack stores the name and reports success. The caller's
 * callback waits in loginSuccessCallback meanwhile. Sharing and inviting are single steps that
 * carry their callback in the lambda.
 */
#include "services/social/TavriFacebookManager.h"

#include "engine/core/Log.h"
#include "services/framework/PlayerProfile.h"

namespace Tavri {

void TavriFacebookManager::LoginFacebook(std::function<void()> callback) {
    // There is one slot for all logins, so a second call before the first has finished replaces
    // the earlier callback.
    loginSuccessCallback = std::move(callback);
    Engine::Ref<TavriFacebookManager> self(this);
    SocialSdks::Current().LogInWithReadPermissions({"public_profile", "email"}, [self](const LoginResult& r) {
        if (auto* me = self.Get()) me->HandleResult(r);
    });
}

void TavriFacebookManager::HandleResult(const LoginResult& result) {
    if (!result.LoggedIn()) return;  // cancelled or failed: nothing further
    if (auto* profile = PlayerProfile::Current()) profile->SetFbId(result.UserId);
    Engine::Ref<TavriFacebookManager> self(this);
    SocialSdks::Current().GraphGet("me?fields=name", [self](const GraphResult& r) {
        if (auto* me = self.Get()) me->UserCallBack(r);
    });
}

void TavriFacebookManager::UserCallBack(const GraphResult& result) {
    auto fail = [](const std::string& why) { Engine::Log::Info("ERROR : - LeaderSceneManager : " + why); };
    if (!result.Error.empty()) return fail(result.Error);
    auto name = JsonUtils::ParserDataFromJsonString<FbName>(result.RawResult);
    // An unreadable reply is only logged; the id stored by HandleResult stays in the profile.
    if (!name) return fail(name.error());
    auto* profile = PlayerProfile::Current();
    if (!profile) return;
    profile->SetUsername(name.value().name);
    // Read back from the profile, so the callback runs only when an id is held there as well as
    // the name.
    const auto fbId = profile->FbId();
    if (fbId && !fbId->empty() && loginSuccessCallback) loginSuccessCallback();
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
