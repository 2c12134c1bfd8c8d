/*
 * Builds the text a Prometheus scrape reads: for each metric a HELP line, a TYPE line and its
 * samples. Writer appends to a string owned by the render function, which returns it once the last
 * metric is in. Render reads the object's own atomic counters and takes the remaining values from
 * its caller, while RenderCluster is static and works from its arguments alone. The counters are
 * loaded one after another without a lock, so one result may mix values from slightly different
 * moments.
 */
#include "server/game/Metrics.h"

namespace capsa::server {

namespace {

// Holds a reference, so it must not outlive the string it appends to. The last argument picks the
// overload: text is taken as finished sample lines, a number is first made into one.
struct Writer {
    std::string& out;
    void operator()(const char* name, const char* type, const char* help, const std::string& lines) const {
        out += "# HELP ";
        out += name;
        out += ' ';
        out += help;
        out += "\n# TYPE ";
        out += name;
        out += ' ';
        out += type;
        out += '\n';
        // Appended as given: the caller must end the text with a newline, or the next metric's
        // HELP line would run on from it.
        out += lines;
    }
    // One unlabelled sample.
    void operator()(const char* name, const char* type, const char* help, uint64_t value) const {
        (*this)(name, type, help, std::string(name) + ' ' + std::to_string(value) + '\n');
    }
};


} // namespace

std::string Metrics::Render(size_t roomsWaiting, size_t roomsPlaying, size_t storageQueued, uint64_t storageFailed) const {
    std::string out;
    Writer metric{out};
    // The gauge is signed but passes through the uint64_t overload, so it must not fall below
    // zero: -1 would print as 18446744073709551615. The same holds for SocketsHeld.
    metric("capsa_connections", "gauge", "Open client connections.", Connections.load());
    metric("capsa_connections_total", "counter", "Client connections accepted.", ConnectionsTotal.load());
    metric("capsa_sockets_held", "gauge", "Sockets whose connection dropped, held for their client to come back.", SocketsHeld.load());
    metric("capsa_sockets_recovered_total", "counter", "Sockets a returning client recovered.", SocketsRecovered.load());
    // Two labelled samples share one header, so they are passed as text. With 2 rooms waiting and
    // 1 playing, the lines end in 2 and 1.
    metric("capsa_rooms", "gauge", "Rooms by state.",
           "capsa_rooms{state=\"waiting\"} " + std::to_string(roomsWaiting) + "\ncapsa_rooms{state=\"playing\"} " +
               std::to_string(roomsPlaying) + '\n');
    metric("capsa_events_in_total", "counter", "Events received from clients.", EventsIn.load());
    metric("capsa_events_relayed_total", "counter", "Match and chat events relayed to the other player.", EventsRelayed.load());
    metric("capsa_events_refused_total", "counter", "Events refused (bad body, wrong sender, rate limit).", EventsRefused.load());
    metric("capsa_wins_refused_total", "counter", "Match wins the sender's own re-played inputs do not back.", WinsRefused.load());
    metric("capsa_replays_verified_total", "counter", "Level wins whose replays were re-played to the win and kept.",
           ReplaysVerified.load());
    metric("capsa_replays_refused_total", "counter", "Level replays that are no win of their level.", ReplaysRefused.load());
    metric("capsa_races_forfeited_total", "counter", "Matches decided against a sender whose input stream broke its bounds.", RacesForfeited.load());
    metric("capsa_packets_invalid_total", "counter", "Invalid packets that closed a connection.", PacketsInvalid.load());
    metric("capsa_storage_refused_total", "counter", "Writes refused because the storage queue or a connection's share of it was full.", StorageRefused.load());
    metric("capsa_storage_queued", "gauge", "Writes waiting for the storage thread.", storageQueued);
    metric("capsa_storage_failed_total", "counter", "Writes that failed at the database, also while it was away.", storageFailed);
    return out;
}

std::string Metrics::RenderCluster(bool up, uint64_t relays, uint64_t batches, uint64_t doubled, size_t held) {
    std::string out;
    Writer metric{out};
    metric("capsa_cluster_up", "gauge", "1 while Redis answers and this node's channel is subscribed.", up ? 1 : 0);
    metric("capsa_cluster_relays_total", "counter", "Packets relayed to players on other nodes.", relays);
    metric("capsa_cluster_batches_total", "counter", "Batches published to other nodes (one PUBLISH each).", batches);
    metric("capsa_cluster_batches_doubled_total", "counter", "Batches from other nodes that had arrived before and were dropped.", doubled);
    metric("capsa_cluster_results_held", "gauge", "Match results waiting for Redis to agree they are the first.", held);
    return out;
}

} // namespace capsa::server
