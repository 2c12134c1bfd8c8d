/*
 * Passes the social parts' calls on to the socket session, the room state and the match panel.
 * Calls that need the session or the panel do nothing while it does not exist.
 */
#include "online/social/SessionLink.h"

#include "online/ChallengePanel.h"
#include "online/RoomManager.h"
#include "online/SocketManager.h"

namespace Online {

namespace {
// The session lives from the loading scene on; without it nothing is connected.
SocketManager* session() { return SocketManager::HasInstance() ? SocketManager::Instance() : nullptr; }
}  // namespace

bool SessionLink::IsConnected() { return SocketManager::IsConnected().load(); }

void SessionLink::Send(const std::string& ev, const std::optional<Json>& body, int index, Answer callback) {
    // Without a session the message is dropped and the callback is not called, so a caller cannot
    // count on an answer.
    auto* s = session();
    if (!s) return;
    SocketManager::Callback wrapped;
    // Callers get only the answer's Data. An empty callback is passed on empty, not wrapped, so it
    // is never invoked.
    if (callback) wrapped = [callback = std::move(callback)](const ResponseData& answer) { callback(answer.Data); };
    s->Send(ev, body, index, std::move(wrapped));
}

void SessionLink::SendChat(const ChatMessage& message) {
    if (auto* s = session()) s->SendChat(message);
}

void SessionLink::GetChatList() {
    if (auto* s = session()) s->GetChatList();
}

void SessionLink::SetChatCallbacks(std::function<void(const ChatResponse&)> history,
                                   std::function<void(const ChatMessage&)> message) {
    // The handlers are static, so they can be set before a session exists. Each call replaces
    // both.
    SocketManager::OnChatHistory() = std::move(history);
    SocketManager::OnChatMessage() = std::move(message);
}

std::string SessionLink::RoomInfo() { return RoomManager::RoomInfo().value_or(""); }
std::string SessionLink::RoomCode() { return RoomManager::GetRoomCode(); }
// Hands out the room state's own list, so a caller's changes are seen there.
std::vector<std::string>& SessionLink::ChallengeMeList() { return RoomManager::ChallengeMeList(); }

void SessionLink::ShowMyPhrase(int id) {
    if (!ChallengePanel::HasInstance()) return;
    if (auto* panel = ChallengePanel::Instance())
        if (auto* mine = panel->GetMine()) mine->ShowChat(id);
}

}  // namespace Online
