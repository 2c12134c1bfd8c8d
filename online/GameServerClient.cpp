/*
 * Translates between the game and its server: calls become named events with JSON bodies, and
 * incoming events are decoded, checked and raised as typed events. Outgoing messages pass through
 * Link, which is an installed link or else the session's own. The incoming side is wired once, in
 * the constructor, and its handlers bring the room state in RoomManager up to date before they
 * raise a join. In a match the order of sending matters: inputs first, then the result, then the
 * leave message. Unreadable answers are mostly dropped, but the two top lists raise an empty value
 * instead.
 */
#include "online/GameServerClient.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/net/sio/Base64.h"
#include "online/RoomManager.h"
#include "online/SocketManager.h"
#include "online/WireEvents.h"
#include "rules/Rules.h"

#include <cstdint>

// Changing one of the two constants alone stops the build, before a client could announce one
// version and play another.
static_assert(Online::Wire::RacesRules == Rules::Version, "the CONNECT announces the rules this build plays");

namespace Online {

namespace {

using Json = ServerLink::Json;

// ---- decoding: one function per incoming event; none when the body is not what it should be

template <class T>
std::optional<T> Read(const Json& body) {
    // A failure becomes an empty optional, so callers have a single thing to test; the error
    // detail is dropped.
    auto r = JsonUtils::FromJson<T>(body);
    if (!r) return std::nullopt;
    return std::move(r).value();
}
// The counterpart for answers to requests, which arrive as text and have to be parsed first.
// Pushed events arrive as JSON already.
template <class T>
std::optional<T> ReadText(const std::string& json) {
    auto r = JsonUtils::ParserDataFromJsonString<T>(json);
    if (!r) return std::nullopt;
    return std::move(r).value();
}

std::optional<ResponseRoomPlayer> DecodeJoined(const Json& body) { return Read<ResponseRoomPlayer>(body); }
std::optional<ResponseQuickRoomPlayer> DecodeQuickJoined(const Json& body) {
    return Read<ResponseQuickRoomPlayer>(body);
}
// The match's dealt bottle, when the server names one: a seed of 32 bits and the rules it was
// dealt for. Anything else in those members is no seed: the match plays as without one.
std::optional<uint32_t> DecodeBottleSeed(const Json& body) {
    if (!body.is_object()) return std::nullopt;
    auto seed = body.find("seed");
    auto rules = body.find("rules");
    if (seed == body.end() || rules == body.end()) return std::nullopt;
    // Negative and fractional seeds fail here, so the read as uint64_t below cannot wrap.
    if (!seed->is_number_unsigned() || !rules->is_number_integer()) return std::nullopt;
    const auto value = seed->get<uint64_t>();
    // 4294967295 is still a seed, 4294967296 is not. Without this test the cast at the end would
    // turn the latter into seed 0.
    if (value > UINT32_MAX) return std::nullopt;
    if (rules->get<int64_t>() != Rules::Version) {
        Engine::Log::Warning("[Match] the server deals rules " + rules->dump() + ", not ours: own bottle");
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}
std::optional<ResponseEatMonster> DecodeRivalCleared(const Json& body) { return Read<ResponseEatMonster>(body); }
// The kind comes from the event that arrived, since the body does not tell a win from a loss.
// WhileAway is left for the handler to fill in.
std::optional<MatchResult> DecodeResult(MatchResult::Kind kind, const Json& body) {
    // The three results share one body: whose result it is.
    auto r = Read<ResponseWinGame>(body);
    if (!r) return std::nullopt;
    return MatchResult{kind, r->socketId};
}
std::optional<int> DecodePhrase(const Json& body) {
    auto r = Read<ResponseChatChallenge>(body);
    if (!r) return std::nullopt;
    return r->id;
}
std::optional<ResponseRoomList> DecodeRoomList(const std::string& json) { return ReadText<ResponseRoomList>(json); }
std::optional<ResponseRoomPlayer> DecodeRoomPlayers(const std::string& json) {
    return ReadText<ResponseRoomPlayer>(json);
}
// The rows, and beside them each row's "Verified" (true only when it is exactly true).
std::optional<ResponseRank> DecodeRankList(const std::string& json) {
    auto answer = ReadText<ResponseRank>(json);
    if (!answer) return answer;
    // Each row starts as unverified, so the early return below still leaves one mark per row.
    answer->verified.assign(answer->list.size(), false);
    // Parsed a second time to reach a member that the typed rows are not asked for. The last
    // argument turns a parse error into a discarded value instead of an exception, and that value
    // then fails the object test.
    const auto body = Json::parse(json, nullptr, false);
    const auto rows = body.is_object() ? body.find("list") : body.end();
    // Marks are paired with rows by index. If the counts differ, a mark could land on the wrong
    // player, so none is given.
    if (rows == body.end() || !rows->is_array() || rows->size() != answer->list.size()) return answer;
    for (size_t i = 0; i < rows->size(); ++i) {
        const Json& row = (*rows)[i];
        auto v = row.is_object() ? row.find("Verified") : row.end();
        // The type test must come before get, which throws on anything but a boolean. The text
        // "true" or the number 1 leaves the row unverified.
        answer->verified[i] = v != row.end() && v->is_boolean() && v->get<bool>();
    }
    return answer;
}
std::optional<Screens::ResponseTopPlayer> DecodeTopPlayers(const std::string& json) {
    return ReadText<Screens::ResponseTopPlayer>(json);
}
std::optional<Screens::ResponseTopScorePlayer> DecodeTopScore(const std::string& json) {
    return ReadText<Screens::ResponseTopScorePlayer>(json);
}

}  // namespace

// ---- the session's own link -----------------------------------------------------------------

class GameServerClient::SessionLink : public ServerLink {
public:
    // The client owns this link through a unique_ptr, so the reference back to it holds for as
    // long as the link exists.
    explicit SessionLink(GameServerClient& owner) : client(owner) {}

    bool IsConnected() override { return SocketManager::IsConnected().load(); }
    // Without a session the message is dropped and the callback is not called, so no caller may
    // depend on an answer. The other sends of this class behave the same way.
    void Send(const std::string& ev, const std::optional<Json>& body, int index, Answer callback) override {
        auto* s = live();
        if (!s) return;
        // Stays empty when no callback was given: a wrapper around an empty function would throw
        // once the answer came.
        SocketManager::Callback wrapped;
        if (callback) wrapped = [callback = std::move(callback)](const ResponseData& answer) { callback(answer.Data); };
        s->Send(ev, body, index, std::move(wrapped));
    }
    void SendWithAck(const std::string& ev, const Json& body, std::function<void(bool)> done) override {
        if (auto* s = live()) s->SendWithAck(ev, body, std::move(done));
    }
    void SendWithAnswer(const std::string& ev, const Json& body, std::function<void(const Json&)> done) override {
        if (auto* s = live()) s->SendWithAnswer(ev, body, std::move(done));
    }
    // No session counts as not read-only.
    bool IsReadOnly() override {
        auto* s = live();
        return s && s->ReadOnly();
    }
    void SendKept(const std::string& ev, const Json& body, std::function<void(const Json& args)> answered) override {
        if (auto* s = live()) s->SendKept(ev, body, std::move(answered));
    }
    void SetEager(bool eager) override {
        if (auto* s = live()) s->SetEager(eager);
    }
    void SendChat(const ChatMessage& message) override {
        if (auto* s = live()) s->SendChat(message);
    }
    void GetChatList() override {
        if (auto* s = live()) s->GetChatList();
    }
    // These are static slots, so unlike the sends this works before a session exists. A later call
    // replaces the earlier callbacks.
    void SetChatCallbacks(std::function<void(const ChatResponse&)> history,
                          std::function<void(const ChatMessage&)> message) override {
        SocketManager::OnChatHistory() = std::move(history);
        SocketManager::OnChatMessage() = std::move(message);
    }
    std::string RoomInfo() override { return RoomManager::RoomInfo().value_or(""); }
    std::string RoomCode() override { return RoomManager::GetRoomCode(); }
    std::vector<std::string>& ChallengeMeList() override { return RoomManager::ChallengeMeList(); }
    // Raised locally only; sending the phrase is the job of SendPhrase.
    void ShowMyPhrase(int id) override { client.Events().OwnPhrase.Raise(id); }

private:
    // The session lives from the loading scene on; without it nothing is connected.
    static SocketManager* live() { return SocketManager::HasInstance() ? SocketManager::Instance() : nullptr; }

    GameServerClient& client;
};

// ---- the client -----------------------------------------------------------------------------

GameServerClient::GameServerClient() : session(std::make_unique<SessionLink>(*this)) { listenToSession(); }

// Defined here, where SessionLink is a complete type, as destroying the unique_ptr to it requires.
GameServerClient::~GameServerClient() = default;

GameServerClient& GameServerClient::Get() { return Of(Engine::App::Current()); }
// The client is part of the App's state, so Get follows whichever App is current.
GameServerClient& GameServerClient::Of(Engine::App& app) { return app.State<GameServerClient>(); }

// Chosen anew at each call, so a newly installed link carries the very next message.
ServerLink& GameServerClient::Link() { return installed ? *installed : *session; }

void GameServerClient::send(const char* ev, const std::optional<Json>& body, int index, ServerLink::Answer answer) {
    Link().Send(ev, body, index, std::move(answer));
}

void GameServerClient::listenToSession() {
    // Each handler looks its client up when it runs: the run's session outlives no App.
    auto on = [](const char* ev, std::function<void(GameServerClient&, const Json&)> handle) {
        SocketManager::Listen(ev, [handle = std::move(handle)](const Json& body) {
            handle(GameServerClient::Get(), body);
        });
    };
    on(Wire::JoinRoomsResponse, [](GameServerClient& c, const Json& body) {
        auto answer = DecodeJoined(body);
        if (!answer) return;
        if (RoomManager::InMatch()) {
            // A second start would reload the board with the first one booked nowhere.
            Engine::Log::Warning("[Room] join.rooms.response ignored: a match is being played");
            return;
        }
        // OnRoomPlayers has the last word: Joined is raised only when it returns true. The seed
        // may be none, and the join still goes ahead.
        if (RoomManager::OnRoomPlayers(answer->players, DecodeBottleSeed(body))) c.events.Joined.Raise(answer->players);
    });
    on(Wire::QuickJoinRoomsResponse, [](GameServerClient& c, const Json& body) {
        auto answer = DecodeQuickJoined(body);
        if (!answer) return;
        if (RoomManager::InMatch()) {
            Engine::Log::Warning("[Room] quick.join.rooms.response ignored: a match is being played");
            return;
        }
        // The room string carries the match's rules: one without them would blank the room.
        if (!answer->room || !Wire::RoomMonsters(*answer->room)) {
            Engine::Log::Warning("[Room] quick.join.rooms.response ignored: no room with 5 to 50 viruses");
            return;
        }
        // List and room string are stored before OnRoomPlayers runs, so that call and the Joined
        // listeners already find this match's rules. The checks above come first, so a refused
        // answer leaves the old room untouched.
        RoomManager::PlayerRoomList() = answer->players;
        RoomManager::RoomInfo() = answer->room;
        if (RoomManager::OnRoomPlayers(answer->players, DecodeBottleSeed(body))) c.events.Joined.Raise(answer->players);
    });
    // A refusal carries no body worth reading: the event is the reason.
    const std::pair<const char*, JoinRefusal> refusals[] = {
        {Wire::FullRoomsResponse, JoinRefusal::RoomFull},
        {Wire::EmptyRoomsResponse, JoinRefusal::RoomMissing},
        {Wire::MixedRoomsResponse, JoinRefusal::OtherClients},
    };
    // Each pass registers a handler with its own copy of the reason, as the table is gone when the
    // event arrives.
    for (auto [ev, why] : refusals)
        on(ev, [why](GameServerClient& c, const Json&) { c.events.Refused.Raise(why); });
    on(Wire::EatMonsterGamesResponse, [](GameServerClient& c, const Json& body) {
        if (auto answer = DecodeRivalCleared(body)) c.events.RivalCleared.Raise(*answer);
    });
    const std::pair<const char*, MatchResult::Kind> results[] = {
        {Wire::WinGamesResponse, MatchResult::Kind::RivalWon},
        {Wire::LoseGamesResponse, MatchResult::Kind::RivalLost},
        {Wire::DisconnectGamesResponse, MatchResult::Kind::RivalLeft},
    };
    for (auto [ev, kind] : results)
        on(ev, [kind](GameServerClient& c, const Json& body) {
            if (auto result = DecodeResult(kind, body)) {
                // The body names only a socket id, so whether the result was caught up on after a
                // lost connection has to be asked of the socket, while the event is being handled.
                result->WhileAway = SocketManager::Missed();
                c.events.Result.Raise(*result);
            }
        });
    on(Wire::ReconnectingGamesResponse, [](GameServerClient& c, const Json& body) {
        // The object and contains tests must come first, because indexing a constant JSON value by
        // a missing key is undefined. A count of -5 is raised as 0.
        if (body.is_object() && body.contains("seconds") && body["seconds"].is_number_integer())
            c.events.RivalReconnecting.Raise(std::max(0, body["seconds"].get<int>()));
    });
    const std::pair<const char*, RaceRefusal::Kind> raceRefusals[] = {
        {Wire::WinGamesRefused, RaceRefusal::Kind::Win},
        {Wire::InputGamesRefused, RaceRefusal::Kind::Stream},
    };
    for (auto [ev, kind] : raceRefusals)
        on(ev, [kind, ev](GameServerClient& c, const Json& body) {
            auto refusal = DecodeRaceRefusal(kind, body);
            if (!refusal) return Engine::Log::Warning(std::string("[Match] ") + ev + " ignored: not a room and a reason");
            Engine::Log::Warning(std::string("[Match] the server refused this player's ") +
                                 (kind == RaceRefusal::Kind::Win ? "win" : "input stream") + ": " + refusal->Reason);
            // The refusal carries its room, which lets a listener tell one for an earlier match
            // from one for the current match.
            c.events.RaceRefused.Raise(*refusal);
        });
    on(Wire::ChatGamesResponse, [](GameServerClient& c, const Json& body) {
        if (auto id = DecodePhrase(body)) c.events.RivalPhrase.Raise(*id);
    });
    SocketManager::State().ConnectionChanged.Subscribe([](bool connected) {
        GameServerClient& c = GameServerClient::Get();
        if (!connected) {
            c.events.ConnectionLost.Raise();
            return;
        }
        // A waiting room is sent again before ConnectionBack is raised, so listeners react with
        // that request already made. SessionRestarted, when due, follows ConnectionBack.
        c.waitAgain();
        c.events.ConnectionBack.Raise();
        // A new socket, not ours back: whatever match it played is over for the server.
        if (!SocketManager::Recovered()) c.events.SessionRestarted.Raise();
    });
}

// ---- rooms

void GameServerClient::ListRooms() {
    // An unreadable answer raises nothing, so a listener gets no sign of the failure.
    send(Wire::ListRooms, std::nullopt, 0, [](const std::string& json) {
        if (auto answer = DecodeRoomList(json)) Get().events.RoomList.Raise(*answer);
    });
}

void GameServerClient::CreateRoom(const RoomBody& body) {
    send(Wire::CreateRooms, JsonUtils::ToJson(body), 0, [](const std::string& json) {
        // The wait is noted only when a readable answer is in, so a failed request leaves nothing
        // for waitAgain to renew.
        if (auto answer = DecodeRoomPlayers(json)) {
            noteWaiting(RoomState::Waiting::Host);
            Get().events.RoomCreated.Raise(*answer);
        }
    });
}

// Runs like CreateRoom, but notes the other kind of waiting, which decides the request that
// waitAgain repeats.
void GameServerClient::QuickJoin(const RoomBody& body) {
    send(Wire::QuickRooms, JsonUtils::ToJson(body), 0, [](const std::string& json) {
        if (auto answer = DecodeRoomPlayers(json)) {
            noteWaiting(RoomState::Waiting::Quick);
            Get().events.QuickQueued.Raise(*answer);
        }
    });
}

// Keeps the kind of waiting together with the connection it was made on. waitAgain needs both: the
// id to see whether the connection changed, the kind to choose the request.
void GameServerClient::noteWaiting(RoomState::Waiting kind) {
    RoomManager::State().WaitKind = kind;
    RoomManager::State().WaitSid = SocketManager::CurrentSocketId();
}

void GameServerClient::waitAgain() {
    RoomState& room = RoomManager::State();
    // Both tests are needed: the player must still be waiting, and a server answer must have
    // recorded how.
    if (!RoomManager::IsStatusWait() || room.WaitKind == RoomState::Waiting::None) return;
    const std::string sid = SocketManager::CurrentSocketId();
    if (sid == room.WaitSid) return;  // the server kept this connection, and the room with it
    // The server dropped the room with the old connection: make it again, same rules and code,
    // so the waiting panel and the invitations still name a live room.
    Engine::Log::Info("[Room] connection renewed while waiting: sending the room again as " + sid);
    // The answer to the repeated request runs noteWaiting again and stores the new id, so a
    // further drop is handled alike. Noted on A and back as A, nothing is sent; back as B, the
    // room is sent and B is noted.
    if (room.WaitKind == RoomState::Waiting::Host) CreateRoom(RoomManager::GetRoomBody());
    else QuickJoin(RoomManager::GetRoomBody());
}

// No answer callback is passed: the outcome arrives as a join or refusal event, handled in
// listenToSession.
void GameServerClient::JoinRoom(const RoomBody& body) { send(Wire::JoinRooms, JsonUtils::ToJson(body)); }

void GameServerClient::JoinByCode(const JoinCodeBody& body) { send(Wire::JoinCodeRooms, JsonUtils::ToJson(body)); }

void GameServerClient::LeaveRoom(const std::optional<std::string>& room) {
    send(Wire::LeaveRooms, JsonUtils::ToJson(RoomOnlyBody{room}));
}

// ---- the match

// Clears and the result get through a dropped connection: the game plays on meanwhile.
void GameServerClient::ReportClear(const std::optional<std::string>& room, int remaining) {
    // Each clear switches eager mode on, and in this class only ReportResult switches it off
    // again, after its last message.
    Link().SetEager(true);
    Link().SendKept(Wire::EatMonsterGames, JsonUtils::ToJson(EatMonsterBody{room, remaining}));
}

void GameServerClient::ReportResult(const std::optional<std::string>& room, bool won,
                                    std::function<void(const ServerLink::Json& args)> answered) {
    // The server judges a racer's win on the inputs it holds: every one goes before the result.
    if (race) {
        // Passing no time skips the interval limit, so the tail of the inputs goes out now. Ending
        // the race straight after keeps later inputs from following the result.
        StreamInputs(std::nullopt);
        EndRace();
    }
    // The result goes ahead of the leave message, so it is reported while the player is still in
    // the room. Only the result carries the caller's callback.
    Link().SendKept(won ? Wire::WinGames : Wire::LoseGames, JsonUtils::ToJson(RoomOnlyBody{room}), std::move(answered));
    Link().SendKept(Wire::LeaveGames, JsonUtils::ToJson(RoomOnlyBody{room}));
    Link().SetEager(false);
}

void GameServerClient::BeginRace(const std::string& room, RaceInputs source) {
    // A missing room or source means no race, and also ends one still running. Otherwise a fresh
    // Race replaces the old one, so nothing of the previous match's progress is carried over.
    if (room.empty() || !source) return EndRace();
    race = Race{room, std::move(source)};
}

void GameServerClient::EndRace() { race.reset(); }

// Sends the inputs that have not gone out yet. Source gives the whole list at each call, and Sent
// counts how many of them were sent, so the work resumes at that index.
void GameServerClient::StreamInputs(std::optional<double> now) {
    if (!race) return;
    // The limit needs both a time and an earlier batch: the first call of a race sends at once,
    // and a call without a time is never held back.
    if (now && race->LastBatch && *now - *race->LastBatch < StreamInterval) return;
    const std::vector<Rules::TimedInput>* inputs = race->Source();
    // A list that is no longer than what was sent ends here, which also keeps the index Sent - 1
    // below within the list.
    if (!inputs || inputs->size() <= race->Sent) return;
    // Steps only go forward within one game: anything else is another game, which this match's
    // stream must not carry.
    if (race->Sent > 0 && (*inputs)[race->Sent - 1].Step != race->LastStep) {
        // Say 40 inputs were sent, the last at step 900. If entry 39 now holds step 12, the list
        // has been started over, and the race ends rather than mixing two games.
        Engine::Log::Warning("[Match] the game's inputs changed under the stream: it stops");
        return EndRace();
    }
    // Cuts the backlog into batches. If MaxBatch were 50, a backlog of 120 would go out as 50, 50
    // and 20, in order.
    while (race->Sent < inputs->size()) {
        Json batch = Json::array();
        for (; race->Sent < inputs->size() && batch.size() < MaxBatch; ++race->Sent) {
            const Rules::TimedInput& in = (*inputs)[race->Sent];
            batch.push_back(Json::array({in.Step, static_cast<int>(in.What)}));
            // Kept in step with Sent, so it belongs to entry Sent - 1, which the check above
            // compares at the next call.
            race->LastStep = in.Step;
        }
        Link().SendKept(Wire::InputGames, Json{{"room", race->Room}, {"inputs", std::move(batch)}});
    }
    // Reached only after something was sent, so a call with nothing new does not delay the next
    // batch. A flush without a time leaves the old mark.
    if (now) race->LastBatch = now;
}

void GameServerClient::SendPhrase(const std::string& room, int id) {
    // The player's own phrase is shown at once, without waiting for the server to take it.
    Link().ShowMyPhrase(id);
    send(Wire::ChatGames, Json{{"room", room}, {"id", id}});
}

// ---- the lobby chat

void GameServerClient::ListenToLobby() {
    // The callbacks look the client up when they run and hold no pointer to this one.
    Link().SetChatCallbacks([](const ChatResponse& history) { Get().events.LobbyHistory.Raise(history); },
                            [](const ChatMessage& message) { Get().events.LobbyLine.Raise(message); });
}

void GameServerClient::SendLobbyLine(const ChatMessage& message) { Link().SendChat(message); }

void GameServerClient::RequestLobbyHistory() { Link().GetChatList(); }

// ---- rankings and invitations

void GameServerClient::PutRank(const Player::PlayerData& record) { send(Wire::PutRanks, JsonUtils::ToJson(record)); }

// Sends the same event as the overload above, but passes on whether the server stored the record.
// On the session's link nothing is reported while there is no session.
void GameServerClient::PutRank(const Player::PlayerData& record, std::function<void(bool stored)> stored) {
    Link().SendWithAck(Wire::PutRanks, JsonUtils::ToJson(record), std::move(stored));
}

std::optional<RaceRefusal> DecodeRaceRefusal(RaceRefusal::Kind kind, const Json& body) {
    if (!body.is_object()) return std::nullopt;
    auto room = body.find("room");
    auto reason = body.find("reason");
    if (room == body.end() || reason == body.end() || !room->is_string() || !reason->is_string()) return std::nullopt;
    RaceRefusal r{kind, room->get<std::string>(), reason->get<std::string>()};
    // A room of 256 bytes passes, one of 257 makes the whole refusal unreadable. A reason that is
    // too long is rejected here, while DecodeReplayAnswer cuts it.
    if (r.Room.size() > 256 || r.Reason.size() > MaxReplayReason) return std::nullopt;
    return r;
}

ReplayAnswer DecodeReplayAnswer(const Json& args) {
    using Kind = ReplayAnswer::Kind;
    // The answer is an argument list led by a boolean. [true] is Kept, [false] is Refused with no
    // reason, [false, {"reason": "already kept"}] is AlreadyKept, and an empty list is Unreadable.
    if (!args.is_array() || args.empty() || !args[0].is_boolean()) return {Kind::Unreadable, {}};
    if (args[0].get<bool>()) return {Kind::Kept, {}};
    std::string reason;
    if (args.size() > 1 && args[1].is_object()) {
        auto r = args[1].find("reason");
        if (r != args[1].end() && r->is_string()) reason = r->get<std::string>();
    }
    // A reason is shown to nobody but the log: a long one is cut, not kept whole.
    if (reason.size() > MaxReplayReason) reason.resize(MaxReplayReason);
    // Matched letter for letter: any other wording counts as Refused, which PutReplay logs as a
    // failure.
    if (reason == "already kept") return {Kind::AlreadyKept, reason};
    return {Kind::Refused, reason};
}

void GameServerClient::PutReplay(const std::string& fbId, const std::string& replay,
                                 std::function<void(const ReplayAnswer&)> answered) {
    // Nothing is sent and answered is never called, so a caller must not wait for it.
    if (fbId.empty() || replay.empty()) return;
    // Base64 keeps the replay valid inside a JSON string even if it holds bytes that are not UTF-8
    // text.
    Link().SendWithAnswer(Wire::PutReplay, Json{{"FbId", fbId}, {"replay", capsa::sio::Base64Encode(replay)}},
                          [answered = std::move(answered)](const Json& args) {
                              const ReplayAnswer a = DecodeReplayAnswer(args);
                              // AlreadyKept is not logged as a failure, because the server does
                              // have the replay.
                              if (a.What == ReplayAnswer::Kind::Refused || a.What == ReplayAnswer::Kind::Unreadable)
                                  Engine::Log::Warning("The server did not keep this win's replay: " +
                                                       (a.Reason.empty() ? std::string("no reason given") : a.Reason));
                              // The caller's own callback is optional and runs before the shared
                              // event.
                              if (answered) answered(a);
                              Get().events.ReplayAnswered.Raise(a);
                          });
}

void GameServerClient::RequestRankList(Puzzle::GameDifficult mode) {
    // Adding 1 to this value for the answer index keeps clear of index 0, which the other requests
    // here use: mode 0 answers on 1, mode 2 on 3.
    const int m = static_cast<int>(mode);
    // Each difficulty answers on its own indexed event.
    send(Wire::ListRanks, Json{{"mode", m}}, m + 1, [mode](const std::string& json) {
        // The mode is captured with the request, so answers that come back in another order are
        // still raised under the right difficulty.
        if (auto answer = DecodeRankList(json)) Get().events.RankList.Raise(mode, *answer);
    });
}

void GameServerClient::RequestChallengeList(const std::string& fbId) {
    // Shares DecodeRankList with the rank list, so these rows carry their verified marks too.
    send(Wire::ChallengeRanks, Json{{"FbId", fbId}}, 0, [](const std::string& json) {
        if (auto answer = DecodeRankList(json)) Get().events.ChallengeList.Raise(*answer);
    });
}

bool GameServerClient::RequestTopPlayers(int32_t mode) {
    // False tells the caller that nothing was sent and no TopPlayers event will follow from this
    // call.
    if (!IsConnected()) return false;
    // The decoded value is raised as it is, so an unreadable answer still reaches the listeners,
    // as none, and they can stop waiting.
    send(Wire::TopRanks, Json{{"mode", mode}}, 0,
         [](const std::string& json) { Get().events.TopPlayers.Raise(DecodeTopPlayers(json)); });
    return true;
}

bool GameServerClient::RequestTopScore(int32_t mode) {
    // Follows the same contract as RequestTopPlayers: false without a connection, otherwise an
    // event that may be empty.
    if (!IsConnected()) return false;
    send(Wire::TopScoreRanks, Json{{"mode", mode}}, 0,
         [](const std::string& json) { Get().events.TopScore.Raise(DecodeTopScore(json)); });
    return true;
}

void GameServerClient::Invite(const std::string& content, const std::string& oneId) {
    // Sent without a callback, so the caller does not learn whether the invitation went through.
    send(Wire::InviteOnesignal, Json{{"content", content}, {"oneId", oneId}});
}

}  // namespace Online
