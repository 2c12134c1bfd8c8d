// The social SDK on the desktop: a sign-in dialog that signs the player in under a display name
// with the stable id kept on this machine (or is cancelled), and share and invitation dialogs
// that post or are cancelled. Like the real SDK it keeps its sign-in: once signed in on this
// machine, later logins answer at once without a dialog.
#pragma once
#include "services/social/SocialSdk.h"

namespace Screens {

class DesktopSocialSdk : public Tavri::SocialSdk {
public:
    static constexpr const char* SignedInKey = "socialStandInSignedIn";

    bool IsInitialized() const override { return initialized; }
    void Init(std::function<void()> onInitComplete) override;
    void ActivateApp() override {}
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const Tavri::LoginResult&)> done) override;
    void GraphGet(const std::string& query, std::function<void(const Tavri::GraphResult&)> done) override;
    void ShareLink(const std::string& url, const std::string& title, const std::string& description,
                   std::function<void(const Tavri::DialogResult&)> done) override;
    void AppRequest(const std::string& message, std::function<void(const Tavri::DialogResult&)> done) override;

    // Forgets the sign-in (the next login asks again); the id stays this machine's.
    static void SignOut();

private:
    bool initialized = false;
};

}  // namespace Screens
