// The operator's dashboard data: the server's own /metrics figures sampled every second for
// the last 15 minutes, answered at GET /dashboard/data to requests with the operator token.
#pragma once

#include "server/transport/HttpRoutes.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace capsa::server {

class DashboardHistory {
public:
    // `render` gives the /metrics text; sampled every `interval`, `keep` samples kept.
    DashboardHistory(std::function<std::string()> render, std::chrono::milliseconds interval = std::chrono::seconds(1),
                     size_t keep = 900);
    ~DashboardHistory();
    void Stop();
    void Sample();
    // {"t": [ms since epoch...], "series": {"metric{labels}": [values...]}}, oldest first.
    std::string Json();

    // "name{labels} value" lines of a /metrics text; comments skipped.
    static std::map<std::string, double> Parse(const std::string& text);

private:
    std::function<std::string()> render;
    std::chrono::milliseconds interval;
    size_t keep;
    std::mutex m;
    std::deque<std::pair<int64_t, std::map<std::string, double>>> samples;
    std::mutex stopM;
    std::condition_variable stopCv;
    bool stopping = false;
    std::thread worker;
};

void AddDashboardRoute(HttpRoutes& routes, DashboardHistory& history, std::string token);

} // namespace capsa::server
