// What the game asks of the social network: initialise, app activation, login with read
// permissions, the name query, link sharing and game invitations. Every answer arrives later on
// the main loop, exactly once. The desktop build has no network SDK: DesktopSocialSdk asks the
// player in a dialog, ScriptedSocialSdk answers from a script (tests, headless runs).
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace Tavri {

struct LoginResult {
    bool Cancelled = false;
    std::string Error;   // non-empty: the login failed
    std::string UserId;  // the access token's user id on success
    bool LoggedIn() const { return !Cancelled && Error.empty() && !UserId.empty(); }
};

// A graph reply: raw JSON text ("me?fields=name" gives {"name": ..., "id": ...}).
struct GraphResult {
    std::string Error;
    std::string RawResult;
};

// The end of a share or invitation dialog.
struct DialogResult {
    bool Cancelled = false;
    std::string Error;
    bool Succeeded() const { return !Cancelled && Error.empty(); }
};

class SocialSdk {
public:
    virtual ~SocialSdk() = default;
    virtual bool IsInitialized() const = 0;
    virtual void Init(std::function<void()> onInitComplete) = 0;
    virtual void ActivateApp() = 0;
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                          std::function<void(const LoginResult&)> done) = 0;
    virtual void GraphGet(const std::string& query, std::function<void(const GraphResult&)> done) = 0;
    virtual void ShareLink(const std::string& url, const std::string& title, const std::string& description,
                           std::function<void(const DialogResult&)> done) = 0;
    virtual void AppRequest(const std::string& message, std::function<void(const DialogResult&)> done) = 0;
};

// The SDK in use (not owned).
class SocialSdks {
public:
    static SocialSdk& Current();
    static void Use(SocialSdk* sdk);  // nullptr puts the fallback back
    // Used while none is installed: a scripted sign-in as "Player" (the game installs its
    // desktop dialogs over it).
    static SocialSdk& Fallback();
};

}  // namespace Tavri
