// The game-server client's way to the server: connection, requests with their answer routing
// and the lobby chat's two handlers. The session's own link runs over the socket session;
// tests install a script. Without a session nothing is connected and every request is dropped.
#pragma once
#include "online/WireRecords.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Online {

class ServerLink {
public:
    using Json = nlohmann::ordered_json;
    using Answer = std::function<void(const std::string& json)>;

    virtual ~ServerLink() = default;

    virtual bool IsConnected() { return false; }
    // Emits `ev` with `body` (or none); the answer of (ev, index) goes to `callback` (the first
    // callback given for that pair serves every later answer). Dropped while disconnected.
    virtual void Send(const std::string& ev, const std::optional<Json>& body, int index, Answer callback) {
        (void)ev;
        (void)body;
        (void)index;
        (void)callback;
    }
    // Emits with an acknowledgement: `done` hears true for [true], false for a refusal; dropped
    // (never called) while disconnected.
    virtual void SendWithAck(const std::string& ev, const Json& body, std::function<void(bool)> done) {
        (void)ev;
        (void)body;
        (void)done;
    }
    // Emits with an acknowledgement: `done` hears the acknowledgement's arguments as they came.
    virtual void SendWithAnswer(const std::string& ev, const Json& body, std::function<void(const Json& args)> done) {
        (void)ev;
        (void)body;
        (void)done;
    }
    // The open connection's id is held with another token: its writes are refused.
    virtual bool IsReadOnly() { return false; }
    // A match event that must get through: sent now or, while the connection is down, once
    // it is back with the same socket, in order, and sent again until the server took it.
    // `answered` gets the server's acknowledgement, when one comes.
    virtual void SendKept(const std::string& ev, const Json& body, std::function<void(const Json& args)> answered = {}) {
        (void)answered;
        Send(ev, body, 0, {});
    }
    // During a match a lost connection is retried at once, then on a short backoff.
    virtual void SetEager(bool eager) { (void)eager; }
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
    // Told when the player sends a canned phrase (the match panel shows it on their card).
    virtual void ShowMyPhrase(int id) { (void)id; }

private:
    std::vector<std::string> invited;
};

}  // namespace Online
