// Social sign-in, sharing and invitations through the social SDK in use (SocialSdks). The
// signed-in user's id becomes the player's online identity (PlayerManager::SetFbId), the name
// query's reply the player's user name. Cancelled or failed steps are silent: no callback.
//
//     TavriFacebookManager::Instance()->LoginFacebook([] { /* FbId and Username are stored */ });
#pragma once
#include "engine/json/JsonUtils.h"
#include "services/framework/Singletons.h"
#include "services/social/SocialSdk.h"

#include <functional>
#include <string>

namespace Tavri {

// The name query's reply.
struct FbName {
    std::string name;
};
CAPSA_JSON_RECORD(FbName, name)

class TavriFacebookManager : public SingletonGame<TavriFacebookManager> {
public:
    std::function<void()> loginSuccessCallback;

    // Signs in with "public_profile" and "email"; callback runs once id and name are stored.
    void LoginFacebook(std::function<void()> callback);
    void HandleResult(const LoginResult& result);
    void UserCallBack(const GraphResult& result);
    // callback runs only after a share that was neither cancelled nor failed.
    void Share(const std::string& url, const std::string& title, const std::string& content,
               std::function<void()> callback);
    // The invitation dialog with no preset recipients; callback as for Share.
    void InviteFriend(const std::string& content, std::function<void()> callback);
};

}  // namespace Tavri
