// A connected player for game tests: keeps what the server sent it, decoded.
#pragma once

#include "engine/net/sio/SocketIoPacket.h"
#include "server/game/Peer.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace capsa::server::test {

class TestPeer : public Peer {
public:
    explicit TestPeer(std::string id) : Peer(std::move(id)) {}

    void SendPacket(std::string sioText) override {
        std::lock_guard lk(m);
        packets.push_back(std::move(sioText));
    }
    // The hub sends no binary: keeping the text is enough to see that one was sent.
    void SendBinaryPacket(std::string sioText, std::vector<std::string>) override { SendPacket(std::move(sioText)); }
    void Disconnect() override {}
    const void* Home() const override { return home; }

    const void* home = nullptr;   // the "thread" that carries it

    // (event, body) of every EVENT received, in order; acks as ("#ack", args).
    std::vector<std::pair<std::string, Json>> Events() {
        std::lock_guard lk(m);
        std::vector<std::pair<std::string, Json>> out;
        for (const auto& text : packets) {
            auto p = sio::DecodeSioText(text);
            if (!p || !p->Data) continue;
            if (p->Type == sio::SioType::Ack) out.emplace_back("#ack", *p->Data);
            else out.emplace_back((*p->Data)[0].get<std::string>(), p->Data->size() > 1 ? (*p->Data)[1] : Json());
        }
        return out;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (auto& [n, b] : Events()) names.push_back(n);
        return names;
    }
    void Clear() {
        std::lock_guard lk(m);
        packets.clear();
    }

private:
    std::mutex m;
    std::vector<std::string> packets;
};

} // namespace capsa::server::test
