// One Socket.IO socket (of one namespace; the game serves only the main one) as the game
// handlers see it, and the handler interface the transport calls. Keeps the network stack
// out of game code.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capsa::server {

using Json = nlohmann::ordered_json;

class Peer {
public:
    virtual ~Peer() = default;

    // The socket's session id (what clients call socket.id).
    const std::string& Id() const { return id; }
    // The Socket.IO namespace the socket joined; the game serves only "/".
    const std::string& Nsp() const { return nsp; }
    // Thread-safe; `sioText` is a complete Socket.IO packet (of this socket's namespace).
    virtual void SendPacket(std::string sioText) = 0;
    // A binary packet: its text, then each attachment, with nothing of another packet
    // between them. Thread-safe.
    virtual void SendBinaryPacket(std::string sioText, std::vector<std::string> attachments) = 0;
    // Ends the whole connection from the server side.
    virtual void Disconnect() = 0;
    // The I/O thread that carries the socket now, when the transport has threads: packets
    // between sockets of one thread wake no other.
    virtual const void* Home() const { return nullptr; }
    // Asks the transport to carry this socket on `other`'s thread from its next packet on,
    // so that the packets between them stay on one thread. Only while one of this socket's
    // events is being handled; a transport may ignore it.
    virtual void MoveNear(const Peer& /*other*/) {}

protected:
    explicit Peer(std::string socketId, std::string socketNsp = "/") : id(std::move(socketId)), nsp(std::move(socketNsp)) {}

private:
    std::string id;
    std::string nsp;
};

class SocketHandler {
public:
    virtual ~SocketHandler() = default;
    // Before the CONNECT answer: `auth` is the CONNECT payload (an empty object when
    // there was none); the members returned join the answer's payload.
    virtual Json Admit(const std::shared_ptr<Peer>&, const Json& /*auth*/) { return Json::object(); }
    // After the CONNECT answer was queued: the socket may now be sent events.
    virtual void OnConnect(const std::shared_ptr<Peer>& peer) = 0;
    // `args` are the event's arguments after its name. The transport hands over one
    // connection's OnConnect and OnEvent calls one at a time, in the order they arrived,
    // never two at once; handlers rely on that. (OnDisconnect may come from another thread.)
    virtual void OnEvent(const std::shared_ptr<Peer>& peer, const std::string& name, Json args,
                         std::optional<uint64_t> ackId) = 0;
    // A text event of the main namespace, without acknowledgement id, as it came: `args` is
    // its JSON array (`["name",...]`). True when the handler took it as it stands (a relay it
    // forwards without building a JSON tree); false to have it decoded and handed to OnEvent.
    // Same ordering rule as OnEvent.
    virtual bool OnEventText(const std::shared_ptr<Peer>& /*peer*/, std::string_view /*args*/) { return false; }
    virtual void OnDisconnect(const std::shared_ptr<Peer>& peer, std::string_view reason) = 0;
    // The connection carrying `peer` was lost and its client may come back to the same
    // socket (id, rooms, seat): how long to wait for it, at most `window`; zero ends it now
    // (OnDisconnect follows). Until OnRecovered or OnDisconnect the socket stays the player's.
    virtual std::chrono::milliseconds OnHeld(const std::shared_ptr<Peer>& /*peer*/, std::chrono::milliseconds window) {
        return window;
    }
    // The client came back to `peer` (held, or carried by a connection it lost unnoticed).
    virtual void OnRecovered(const std::shared_ptr<Peer>& /*peer*/) {}
    // The server is stopping: the disconnects that follow are its own doing.
    virtual void OnShutdown() {}
};

} // namespace capsa::server
