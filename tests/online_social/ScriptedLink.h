// A socket session and room state scripted by a test: it records what the social parts send,
// routes answers by the session's rule (event name + index, the first callback kept for good)
// and hands lobby lines to the chat's callbacks.
#pragma once
#include "online/social/SocialLink.h"

#include <map>
#include <string>
#include <vector>

namespace SocialTest {

struct ScriptedLink : Online::SocialLink {
    struct Sent {
        std::string Event;
        Json Body;  // null without a body
    };
    bool Connected = true;
    std::vector<Sent> Emitted;
    std::map<std::string, Answer> Routes;  // by response event
    std::vector<std::string> Keys;
    std::function<void(const Online::ChatResponse&)> History;
    std::function<void(const Online::ChatMessage&)> Line;
    std::string Room, Code;
    std::vector<int> MyPhrases;
    bool ReadOnly = false;

    bool IsConnected() override { return Connected; }
    void Send(const std::string& ev, const std::optional<Json>& body, int index, Answer callback) override {
        if (!Connected) return;
        Emitted.push_back({ev, body.value_or(Json())});
        const std::string key = ev + "." + std::to_string(index);
        if (!callback || std::find(Keys.begin(), Keys.end(), key) != Keys.end()) return;
        Keys.push_back(key);
        Routes[index <= 0 ? ev + ".response" : ev + ".response." + std::to_string(index)] = std::move(callback);
    }
    // Acknowledged emits wait here for the test to answer them.
    std::vector<std::function<void(const Json&)>> Pending;
    void SendWithAnswer(const std::string& ev, const Json& body, std::function<void(const Json&)> done) override {
        if (!Connected) return;
        Emitted.push_back({ev, body});
        Pending.push_back(std::move(done));
    }
    bool IsReadOnly() override { return ReadOnly; }
    void SendChat(const Online::ChatMessage& m) override {
        if (Connected) Emitted.push_back({"send.chats", JsonUtils::ToJson(m)});
    }
    void GetChatList() override {
        if (Connected) Emitted.push_back({"list.chats", Json()});
    }
    void SetChatCallbacks(std::function<void(const Online::ChatResponse&)> h,
                          std::function<void(const Online::ChatMessage&)> m) override {
        History = std::move(h);
        Line = std::move(m);
    }
    std::string RoomInfo() override { return Room; }
    std::string RoomCode() override { return Code; }
    void ShowMyPhrase(int id) override { MyPhrases.push_back(id); }

    // The server answers on `event`; false when nothing listens.
    bool Answer(const std::string& event, const Json& body) {
        auto it = Routes.find(event);
        if (it == Routes.end()) return false;
        it->second(body.dump());
        return true;
    }
    int Count(const std::string& event) const {
        return static_cast<int>(std::count_if(Emitted.begin(), Emitted.end(), [&](const Sent& s) { return s.Event == event; }));
    }
    const Sent* Last(const std::string& event) const {
        for (auto it = Emitted.rbegin(); it != Emitted.rend(); ++it)
            if (it->Event == event) return &*it;
        return nullptr;
    }
};

}  // namespace SocialTest
