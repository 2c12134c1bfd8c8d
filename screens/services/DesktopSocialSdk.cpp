/*
 * Answers social requests from local storage and dialogs instead of a network. The sign-in state
 * is a flag in PlayerPrefs together with a stored display name, and login and profile queries both
 * read it. Answers that need no dialog are put off through later, while dialog answers come
 * straight from the button pressed.
 */
#include "screens/services/DesktopSocialSdk.h"

#include "engine/core/App.h"
#include "engine/store/PlayerPrefs.h"
#include "screens/services/StandInDialog.h"
#include "services/social/ScriptedSocialSdk.h"

#include <nlohmann/json.hpp>

namespace Screens {

namespace {
// Puts the callback off with a zero delay, so the caller finishes its own work before the answer
// arrives.
void later(std::function<void()> fn) { Engine::App::Current().DelayedCall(0.f, std::move(fn)); }

std::string trimmed(const std::string& text) {
    // Cuts spaces and tabs at both ends: in "  Ann " the first kept index is 2 and the last is 4,
    // giving length 3. Text of blanks alone gives an empty string.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
}  // namespace

void DesktopSocialSdk::Init(std::function<void()> onInitComplete) {
    initialized = true;
    // IsInitialized is already true before this callback runs.
    if (onInitComplete) later(std::move(onInitComplete));
}

// Removes the flag alone; the stored name remains and fills the field of the next sign-in dialog.
void DesktopSocialSdk::SignOut() { Engine::PlayerPrefs::DeleteKey(SignedInKey); }

void DesktopSocialSdk::LogInWithReadPermissions(const std::vector<std::string>&,
                                                std::function<void(const Tavri::LoginResult&)> done) {
    // Both the flag and a name are required, so a flag without a name still opens the dialog. The
    // permissions asked for are ignored.
    if (Engine::PlayerPrefs::GetInt(SignedInKey) == 1 && !Tavri::StoredDisplayName().empty()) {
        Tavri::LoginResult r;
        r.UserId = Tavri::StableUserId();
        later([done, r] {
            if (done) done(r);
        });
        return;
    }
    StandInDialogOptions dialog;
    dialog.Name = "SignInDialog";
    dialog.Title = "SIGN IN";
    dialog.Message = "Capsa Quest would like your public profile and email. Choose the name other players will see.";
    dialog.Field = Tavri::StoredDisplayName();
    dialog.FieldHint = "Your name";
    dialog.Accept = "SIGN IN";
    dialog.OnAccept = [done](const std::string& text) {
        const auto name = trimmed(text);
        if (name.empty()) return false;  // a name is needed: the dialog stays
        // Name and flag are stored before done runs, so a profile query made from that callback
        // already finds the player signed in.
        Tavri::StoreDisplayName(name);
        Engine::PlayerPrefs::SetInt(SignedInKey, 1);
        Tavri::LoginResult r;
        r.UserId = Tavri::StableUserId();
        if (done) done(r);
        return true;
    };
    // Cancelling stores nothing and reports a result without a user id.
    dialog.OnCancel = [done] {
        Tavri::LoginResult r;
        r.Cancelled = true;
        if (done) done(r);
    };
    OpenStandInDialog(std::move(dialog));
}

// The query text is ignored: a signed-in player gets a JSON object with name and id, anyone else
// an error. The result is built now and delivered later, so a sign-out in between does not change
// it.
void DesktopSocialSdk::GraphGet(const std::string&, std::function<void(const Tavri::GraphResult&)> done) {
    Tavri::GraphResult r;
    if (Engine::PlayerPrefs::GetInt(SignedInKey) != 1)
        r.Error = "not signed in";
    else
        r.RawResult = nlohmann::json{{"name", Tavri::StoredDisplayName()}, {"id", Tavri::StableUserId()}}.dump();
    later([done, r] {
        if (done) done(r);
    });
}

namespace {
// Shared by sharing and inviting. A default result means the post was accepted, and cancelling
// sets Cancelled; the dialog's text is not used.
void openPostDialog(const std::string& name, const std::string& title, const std::string& message,
                    const std::string& accept, std::function<void(const Tavri::DialogResult&)> done) {
    StandInDialogOptions dialog;
    dialog.Name = name;
    dialog.Title = title;
    dialog.Message = message;
    dialog.Accept = accept;
    dialog.OnAccept = [done](const std::string&) {
        if (done) done(Tavri::DialogResult{});
        return true;
    };
    dialog.OnCancel = [done] {
        if (done) done(Tavri::DialogResult{.Cancelled = true});
    };
    OpenStandInDialog(std::move(dialog));
}
}  // namespace

void DesktopSocialSdk::ShareLink(const std::string& url, const std::string& title, const std::string& description,
                                 std::function<void(const Tavri::DialogResult&)> done) {
    // Title, description and link become separate lines of one message.
    openPostDialog("ShareDialog", "SHARE", title + "\n" + description + "\n" + url, "POST", std::move(done));
}

void DesktopSocialSdk::AppRequest(const std::string& message, std::function<void(const Tavri::DialogResult&)> done) {
    openPostDialog("InviteDialog", "INVITE FRIENDS", message, "SEND", std::move(done));
}

}  // namespace Screens
