/*
 * Plays the social network from public fields: each request records its arguments, builds the
 * answer at once from the current script and hands it to later() for delivery. Changing the script
 * therefore affects the next request, not one already pending. A successful login also sets the id
 * that GraphGet reports.
 */
#include "services/social/ScriptedSocialSdk.h"

#include "engine/core/App.h"
#include "engine/store/PlayerPrefs.h"

#include <nlohmann/json.hpp>

#include <random>

namespace Tavri {

namespace {
constexpr const char* IdKey = "socialStandInId";
constexpr const char* NameKey = "socialStandInName";

// Answers arrive later, as the real SDK's do: callers must not rely on a synchronous reply.
void later(std::function<void()> fn) {
    // A zero delay still goes through the app's queue. Without a running app there is nothing to
    // queue on, so the callback runs inside the caller.
    if (auto* app = Engine::App::TryCurrent())
        app->DelayedCall(0.f, std::move(fn));
    else
        fn();
}
}  // namespace

std::string StableUserId() {
    std::string id = Engine::PlayerPrefs::GetString(IdKey, "");
    if (!id.empty()) return id;
    // Not the game's seeded generator: two runs with one seed must not share an identity.
    std::random_device device;
    // The leading 1 plus 14 random digits makes 15 characters and rules out a leading zero.
    id = "1";
    for (int i = 0; i < 14; ++i) id += static_cast<char>('0' + device() % 10);
    Engine::PlayerPrefs::SetString(IdKey, id);
    return id;
}

std::string StoredDisplayName() { return Engine::PlayerPrefs::GetString(NameKey, ""); }
void StoreDisplayName(const std::string& name) { Engine::PlayerPrefs::SetString(NameKey, name); }

void ScriptedSocialSdk::Init(std::function<void()> onInitComplete) {
    // The flag is set before the callback, so code in it already sees IsInitialized() true. The
    // lambda captures this, so the object must outlive the pending call.
    later([this, onInitComplete] {
        initialized = true;
        if (onInitComplete) onInitComplete();
    });
}

void ScriptedSocialSdk::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                 std::function<void(const LoginResult&)> done) {
    ++Logins;
    LastPermissions = permissions;
    LoginResult result;
    switch (Login) {
    case Answer::Succeed:
        result.UserId = UserId.empty() ? StableUserId() : UserId;
        // Cancelled and failed logins leave the id of an earlier success in place.
        signedInId = result.UserId;
        break;
    case Answer::Cancel: result.Cancelled = true; break;
    case Answer::Fail: result.Error = "login failed"; break;
    }
    later([done, result] {
        if (done) done(result);
    });
}

void ScriptedSocialSdk::GraphGet(const std::string& query, std::function<void(const GraphResult&)> done) {
    LastGraphQuery = query;
    GraphResult result;
    // The query is recorded but not interpreted. By default the reply looks like
    // {"id":"1...","name":"Player"}, with an empty id before any login.
    if (!NameReply.empty())
        result.RawResult = NameReply;
    else
        result.RawResult = nlohmann::json{{"name", Name}, {"id", signedInId}}.dump();
    later([done, result] {
        if (done) done(result);
    });
}

namespace {
// Succeed changes nothing, because a default DialogResult already counts as succeeded.
DialogResult dialogAnswer(ScriptedSocialSdk::Answer answer) {
    DialogResult r;
    if (answer == ScriptedSocialSdk::Answer::Cancel) r.Cancelled = true;
    if (answer == ScriptedSocialSdk::Answer::Fail) r.Error = "dialog failed";
    return r;
}
}  // namespace

void ScriptedSocialSdk::ShareLink(const std::string& url, const std::string& title, const std::string& description,
                                  std::function<void(const DialogResult&)> done) {
    ++Shares;
    LastShareUrl = url;
    LastShareTitle = title;
    LastShareDescription = description;
    auto r = dialogAnswer(Share);
    later([done, r] {
        if (done) done(r);
    });
}

void ScriptedSocialSdk::AppRequest(const std::string& message, std::function<void(const DialogResult&)> done) {
    ++Invites;
    LastInviteMessage = message;
    auto r = dialogAnswer(Invite);
    later([done, r] {
        if (done) done(r);
    });
}

}  // namespace Tavri
