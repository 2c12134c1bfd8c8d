/*
 * A worker thread renders the metrics text at an interval, parses it into name and value pairs and
 * appends them to a bounded list of samples. The data route turns that list into JSON for callers
 * who present the operator token. The samples are guarded by one mutex and the stop flag by
 * another, so neither a slow render nor a request holds up the other's lock.
 */
#include "server/web/Dashboard.h"

#include "server/web/OperatorRoute.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <charconv>
#include <sstream>

namespace capsa::server {

DashboardHistory::DashboardHistory(std::function<std::string()> r, std::chrono::milliseconds i, size_t k)
    : render(std::move(r)), interval(i), keep(k) {
    // The first sample is taken at once. The lock is dropped while sampling so that Stop can set
    // the flag meanwhile; the wait tests the flag before sleeping, so that notification is not
    // lost.
    worker = std::thread([this] {
        std::unique_lock lk(stopM);
        while (!stopping) {
            lk.unlock();
            Sample();
            lk.lock();
            stopCv.wait_for(lk, interval, [this] { return stopping; });
        }
    });
}

DashboardHistory::~DashboardHistory() { Stop(); }

void DashboardHistory::Stop() {
    {
        std::lock_guard lk(stopM);
        stopping = true;
    }
    stopCv.notify_all();
    // Waits for a sample in progress. The test lets the destructor call Stop again after an
    // explicit one.
    if (worker.joinable()) worker.join();
}

std::map<std::string, double> DashboardHistory::Parse(const std::string& text) {
    std::map<std::string, double> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The last space, since label values may hold spaces: a{b="c d"} 3 gives the name a{b="c
        // d"} and 3.
        auto cut = line.rfind(' ');
        if (cut == std::string::npos || cut == 0) continue;
        double v = 0;
        auto [end, ec] = std::from_chars(line.data() + cut + 1, line.data() + line.size(), v);
        // The number must reach the end of the line, so "3ms" is dropped. A repeated name keeps
        // its last value.
        if (ec != std::errc{} || end != line.data() + line.size()) continue;
        out[line.substr(0, cut)] = v;
    }
    return out;
}

void DashboardHistory::Sample() {
    // Rendered and parsed before m is taken, so Json waits only for the append.
    auto values = Parse(render());
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
    std::lock_guard lk(m);
    samples.emplace_back(now, std::move(values));
    while (samples.size() > keep) samples.pop_front();
}

// Every series ends up as long as t, so index i means the same moment in all of them. With three
// samples, a metric seen only in the second becomes [null, v, null].
std::string DashboardHistory::Json() {
    nlohmann::json t = nlohmann::json::array();
    nlohmann::json series = nlohmann::json::object();
    std::lock_guard lk(m);
    for (size_t i = 0; i < samples.size(); ++i) {
        t.push_back(samples[i].first);
        for (const auto& [name, v] : samples[i].second) {
            auto& s = series[name];
            // A metric that appeared late has no values before: null, which the charts skip.
            while (s.size() < i) s.push_back(nullptr);
            s.push_back(v);
        }
    }
    for (auto& [name, s] : series.items())
        while (s.size() < samples.size()) s.push_back(nullptr);
    return nlohmann::json{{"t", t}, {"series", series}}.dump();
}

// The handler keeps a reference to history, which must outlive the routes, and its own copy of the
// token.
void AddDashboardRoute(HttpRoutes& routes, DashboardHistory& history, std::string token) {
    routes.Get("/dashboard/data", [&history, token = std::move(token)](const HttpRequestInfo& req) {
        if (!PresentsOperatorToken(req.Authorization, token)) {
            spdlog::warn("dashboard data refused from {}: wrong or missing operator token", req.RemoteAddress);
            return HttpReply{403, "text/plain", "wrong or missing operator token\n"};
        }
        HttpReply r{200, "application/json", history.Json()};
        r.Headers = {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};
        return r;
    });
}

} // namespace capsa::server
