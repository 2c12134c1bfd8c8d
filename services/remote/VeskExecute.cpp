/*
 * Brings the services up from Awake and keeps asking for the configuration until one document has
 * been taken over. Each reply goes to PaserData, and a failed one to GetOtherData, which tries the
 * next source. The IsLoaded flag joins these parts: it ends the retry loop and makes late replies
 * drop out. Configuration, flags and socket starter sit in the run state rather than in the
 * component.
 */
#include "services/remote/VeskExecute.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "services/framework/PlayerProfile.h"
#include "services/remote/HTTPClientMain.h"
#include "services/remote/PushSdk.h"
#include "services/remote/VeskAdsManager.h"
#include "services/social/SocialSdk.h"

#include <utility>

namespace VeskGame {

namespace {

// Blank text leaves before the second search. Otherwise both ends count towards the length: "
// ab\n" gives first 1, last 2 and a length of 2.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

// Only stores the starter: an address chosen earlier is not passed to it, though ChosenServer
// still returns it.
void VeskExecute::SetSocketStarter(SocketStarter starter) { run().Starter = std::move(starter); }
const std::string& VeskExecute::ChosenServer() { return run().Chosen; }

void VeskExecute::Awake() {
    MonoBase::Awake();
    if (IsInit()) return;  // a second copy of the first scene starts nothing again
    IsInit() = true;
    GetApp().DontDestroyOnLoad(GetGameObject());

    GetData(urlDropbox);

    auto& social = Tavri::SocialSdks::Current();
    // ActivateApp has to follow initialisation, so it runs from the completion callback when the
    // SDK is not ready yet.
    if (social.IsInitialized())
        social.ActivateApp();
    else
        social.Init([] { Tavri::SocialSdks::Current().ActivateApp(); });

    StartRoutine(StartGetData());
    OneSignalConfig();
    VeskAdsManager::Instance()->Init();
}

Engine::Routine VeskExecute::StartGetData() {
    // Awake has already sent the first request, hence the wait up front. The loop does not wait
    // for replies, so several requests can be under way at once.
    co_await Engine::Wait(1.f);
    while (!IsLoaded()) {
        GetData(urlDropbox);
        co_await Engine::Wait(1.f);
    }
}

void VeskExecute::GetData(const std::string& url) {
    auto* http = HTTPClientMain::Instance();
    if (!http) return;
    const auto* profile = Tavri::PlayerProfile::Current();
    const auto country = profile ? profile->CountryCode() : std::nullopt;
    const bool hasCountry = country && !country->empty();
    if (!hasCountry && !GeoUrl.empty()) {
        http->GETFullUrl(GeoUrl, [](const HTTPResponseCallback& reply) {
            const auto text = reply.text();
            if (text.empty()) return;
            auto geo = JsonUtils::ParserDataFromJsonString<GeoIP>(text);
            if (!geo || geo.value().countryCode.empty()) return;  // asked again with the next fetch
            auto* record = Tavri::PlayerProfile::Current();
            if (!record) return;
            record->SetCountryCode(geo.value().countryCode);
            record->SetCountryName(geo.value().country);
        });
    }
    Engine::Ref<VeskExecute> self(this);
    http->GETFullUrl(url, [self, url](const HTTPResponseCallback& reply) {
        auto* me = self.Get();
        // With overlapping requests, a slower reply may come after another was taken over; it must
        // neither replace that document nor use up a fallback.
        if (!me || IsLoaded()) return;
        const auto text = reply.text();
        if (!text.empty() && me->PaserData(text))
            Engine::Log::Info("[VeskExecute] configuration from " + url);
        else
            me->GetOtherData();
    });
}

// responseCount picks the source: at 1 a failure asks the backup address and leaves 0; the next
// failure reads the built-in copy and leaves -1, as do later ones while nothing has loaded.
void VeskExecute::GetOtherData() {
    IsLoaded() = false;
    if (responseCount < 1) {
        const auto builtIn = JsonUtils::ParserContentDataToText("config/config");
        if (builtIn && PaserData(*builtIn))
            Engine::Log::Info("[VeskExecute] configuration from the built-in copy");
        else
            Engine::Log::Error("[VeskExecute] the built-in configuration does not parse");
    } else {
        GetData(urlParsebin);
    }
    --responseCount;
}

bool VeskExecute::PaserData(const std::string& jsonText) {
    IsLoaded() = true;
    auto parsed = JsonUtils::ParserDataFromJsonString<Config>(jsonText);
    if (!parsed) {
        // Must be lowered again here, or the retry loop would end with no configuration.
        IsLoaded() = false;
        return false;
    }
    Run& r = run();
    r.GameConfig = std::move(parsed).value();
    r.GameData = r.GameConfig.GameData;
    // A document without this list keeps the earlier one, whereas GameData above is overwritten
    // even when absent.
    if (r.GameConfig.MoreGames) r.MoreGameList = *r.GameConfig.MoreGames;

    if (ServerType == ServerType::LOCAL)
        startSocket(LocalServer);
    else if (r.GameData && !r.GameData->GameServer.empty())
        startSocket(r.GameData->GameServer);
    // Comes after GameConfig is filled, because the mediator takes its settings from there.
    VeskAdsManager::Instance()->OnServerInit();
    return true;
}

void VeskExecute::startSocket(const std::string& address) {
    run().Chosen = address;
    Engine::Log::Info("[VeskExecute] game server " + address);
    if (run().Starter) run().Starter(address);
}

void VeskExecute::OneSignalConfig() {
    if (PushId.empty()) return;
    auto& push = PushSdk::Current();
    Engine::Ref<VeskExecute> self(this);
    push.Init(trimmed(PushId),
              [self](const std::string& n) { if (auto* me = self.Get()) me->HandleNotificationReceived(n); },
              [self](const std::string& r) { if (auto* me = self.Get()) me->HandleNotificationOpened(r); });
    push.SetForegroundAsNotification();
    push.EndInit();
    push.IdsAvailable([](const std::string& userId) {
        if (auto* profile = Tavri::PlayerProfile::Current()) profile->SetOneSignalId(userId);
    });
}

}  // namespace VeskGame
