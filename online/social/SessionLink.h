// The social parts' link to the running game: the socket session, the room state and the
// match panel's cards.
#pragma once
#include "online/social/SocialLink.h"

namespace Online {

class SessionLink : public SocialLink {
public:
    bool IsConnected() override;
    void Send(const std::string& ev, const std::optional<Json>& body, int index, Answer callback) override;
    void SendChat(const ChatMessage& message) override;
    void GetChatList() override;
    void SetChatCallbacks(std::function<void(const ChatResponse&)> history,
                          std::function<void(const ChatMessage&)> message) override;
    std::string RoomInfo() override;
    std::string RoomCode() override;
    std::vector<std::string>& ChallengeMeList() override;
    void ShowMyPhrase(int id) override;
};

}  // namespace Online
