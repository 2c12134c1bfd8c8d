// One Socket.IO socket on the main namespace, as the game handlers see it, and the
// handler interface the transport calls. Keeps the network stack out of game code.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace capsa::server {

using Json = nlohmann::ordered_json;

class Peer {
public:
    virtual ~Peer() = default;

    // The socket's session id (what clients call socket.id).
    const std::string& Id() const { return id; }
    // Thread-safe; `sioText` is a complete Socket.IO packet of the main namespace.
    virtual void SendPacket(std::string sioText) = 0;
    // Ends the whole connection from the server side.
    virtual void Disconnect() = 0;

protected:
    explicit Peer(std::string socketId) : id(std::move(socketId)) {}

private:
    std::string id;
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
    virtual void OnDisconnect(const std::shared_ptr<Peer>& peer, std::string_view reason) = 0;
    // The server is stopping: the disconnects that follow are its own doing.
    virtual void OnShutdown() {}
};

} // namespace capsa::server
