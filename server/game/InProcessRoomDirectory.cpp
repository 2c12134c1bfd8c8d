#include "server/game/RoomDirectory.h"

namespace capsa::server {

namespace {

// Quick join looks this far past the oldest waiting room for one on the joiner's thread.
constexpr int SameThreadCandidates = 16;

} // namespace

Placement InProcessRoomDirectory::Place(const RoomAsk& ask, Reservation&, const Peer& self, const RoomTable& rooms,
                                        const Room* current) {
    Placement at;
    switch (ask.What) {
    case RoomAsk::Kind::Create: at.Result = Placement::Outcome::New; break;
    case RoomAsk::Kind::Quick: {
        // The oldest quick room of another player, or, among the few oldest, one whose host
        // the same I/O thread serves: then the match's relays never cross threads.
        std::shared_ptr<Room> pick;
        const void* home = self.Home();
        int candidates = 0;
        for (auto& [seq, room] : quickWaiting) {
            if (room->Seats.size() != 1) continue;
            const auto& host = room->Seats.front();
            if (host.Who.get() == &self || host.Config["FbId"] == ask.FbId) continue;
            if (room->Races != ask.Races) continue;   // racers race racers, the others each other
            if (!pick) pick = room;
            if (host.Who->Home() == home) {
                pick = room;
                break;
            }
            if (++candidates == SameThreadCandidates) break;
        }
        at.Result = pick ? Placement::Outcome::Here : Placement::Outcome::New;
        at.Found = std::move(pick);
        break;
    }
    case RoomAsk::Kind::Join: {
        auto it = rooms.find(ask.Str);
        if (it == rooms.end()) {
            at.Result = Placement::Outcome::Empty;
        } else if (it->second->Playing || it->second->Seats.size() >= 2) {
            at.Result = Placement::Outcome::Full;
        } else {
            at.Result = Placement::Outcome::Here;
            at.Found = it->second;
        }
        break;
    }
    case RoomAsk::Kind::Code: {
        // The oldest waiting room whose string ends in the code.
        bool full = false;
        auto [b, e] = byCode.equal_range(ask.Code);
        for (auto c = b; c != e; ++c) {
            auto& room = c->second;
            if (room.get() == current) continue;
            if (room->Playing || room->Seats.size() >= 2) full = true;
            else if (!at.Found || room->Seq < at.Found->Seq) at.Found = room;
        }
        at.Result = at.Found ? Placement::Outcome::Here : full ? Placement::Outcome::Full : Placement::Outcome::Empty;
        break;
    }
    }
    return at;
}

void InProcessRoomDirectory::Added(const std::shared_ptr<Room>& room, bool) {
    byCode.emplace(room->Code, room);
    if (room->Quick) quickWaiting[room->Seq] = room;
}

void InProcessRoomDirectory::Started(Room& room) { quickWaiting.erase(room.Seq); }

void InProcessRoomDirectory::Removed(const std::shared_ptr<Room>& room) {
    auto [b, e] = byCode.equal_range(room->Code);
    for (auto c = b; c != e; ++c)
        if (c->second == room) {
            byCode.erase(c);
            break;
        }
    quickWaiting.erase(room->Seq);
}

} // namespace capsa::server
