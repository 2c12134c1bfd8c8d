// A social SDK without dialogs: every login, share and invitation is answered from its script
// on the next frame (tests and headless runs). The default script signs in with the given name
// and the stable id kept on this machine.
#pragma once
#include "services/social/SocialSdk.h"

#include <deque>
#include <string>

namespace Tavri {

class ScriptedSocialSdk : public SocialSdk {
public:
    enum class Answer { Succeed, Cancel, Fail };

    std::string Name = "Player";
    std::string UserId;            // empty: the machine's stable id (StableUserId)
    Answer Login = Answer::Succeed;
    Answer Share = Answer::Succeed;
    Answer Invite = Answer::Succeed;
    std::string NameReply;         // raw name reply; empty: {"name": Name, "id": ...}

    // What was asked, for tests.
    int Logins = 0, Shares = 0, Invites = 0, Activations = 0;
    std::vector<std::string> LastPermissions;
    std::string LastShareUrl, LastShareTitle, LastShareDescription, LastInviteMessage, LastGraphQuery;

    bool IsInitialized() const override { return initialized; }
    void Init(std::function<void()> onInitComplete) override;
    void ActivateApp() override { ++Activations; }
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const LoginResult&)> done) override;
    void GraphGet(const std::string& query, std::function<void(const GraphResult&)> done) override;
    void ShareLink(const std::string& url, const std::string& title, const std::string& description,
                   std::function<void(const DialogResult&)> done) override;
    void AppRequest(const std::string& message, std::function<void(const DialogResult&)> done) override;

private:
    bool initialized = false;
    std::string signedInId;
};

// The social id of this machine's player: made once (15 digits, like the network's ids) and
// kept in the preference store, so a player keeps one identity across runs.
std::string StableUserId();
// The display name last entered on this machine ("" when none).
std::string StoredDisplayName();
void StoreDisplayName(const std::string& name);

}  // namespace Tavri
