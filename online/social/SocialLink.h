// What the chat, phrase, ranking and invitation parts ask of the socket session and the room
// state: connection, requests with their answer routing, the lobby chat's two callbacks, the
// room code and the match cards. The running game installs the session's own; tests install
// a script. Without one, nothing is connected and every request is dropped.
#pragma once
#include "online/WireRecords.h"

#include <functional>
#include <optional>
#include <string>

namespace Online {

class SocialLink {
public:
    using Json = nlohmann::ordered_json;
    using Answer = std::function<void(const std::string& json)>;

    virtual ~SocialLink() = default;

    virtual bool IsConnected() { return false; }
    // Emits `ev` with `body` (or none); the answer of (ev, index) goes to `callback` (the first
    // callback given for that pair serves every later answer). Dropped while disconnected.
    virtual void Send(const std::string& ev, const std::optional<Json>& body, int index, Answer callback) {
        (void)ev;
        (void)body;
        (void)index;
        (void)callback;
    }
    virtual void SendChat(const ChatMessage& message) { (void)message; }
    virtual void GetChatList() {}
    // The lobby chat's history and new-line handlers; set each time the chat opens.
    virtual void SetChatCallbacks(std::function<void(const ChatResponse&)> history,
                                  std::function<void(const ChatMessage&)> message) {
        (void)history;
        (void)message;
    }

    // This player's room string and its six-digit code; empty without a room.
    virtual std::string RoomInfo() { return {}; }
    virtual std::string RoomCode() { return {}; }
    // The social ids invited during this run (kept with the room state).
    virtual std::vector<std::string>& ChallengeMeList() { return invited; }
    // The match panel's cards show a canned phrase.
    virtual void ShowMyPhrase(int id) { (void)id; }

    static SocialLink& Get();
    // nullptr puts the disconnected default back. Not owned.
    static void Set(SocialLink* link);

private:
    std::vector<std::string> invited;
};

// The player's own record, or none before the document is loaded.
const Player::PlayerData* OwnRecord();
// True when the player has signed in (a non-empty social id).
bool IsSignedIn();
std::string OwnFbId();

}  // namespace Online
