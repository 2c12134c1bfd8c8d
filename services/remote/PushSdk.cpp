/*
 * Supplies the push service the game talks to: an implementation installed with Use, or else a
 * built-in desktop one. The desktop one ignores the notification callbacks and only answers
 * IdsAvailable, with an id kept in the preferences.
 */
#include "services/remote/PushSdk.h"

#include "engine/core/Log.h"
#include "engine/store/PlayerPrefs.h"

#include <random>

namespace VeskGame {

namespace {

class DesktopPush : public PushSdk {
public:
    void Init(const std::string& id, std::function<void(const std::string&)>,
              std::function<void(const std::string&)>) override {
        appId = id;
        Engine::Log::Info("[Push] desktop stand-in for " + appId);
    }
    void SetForegroundAsNotification() override {}
    void EndInit() override {}
    void IdsAvailable(std::function<void(const std::string&)> done) override {
        if (!done) return;
        const char* key = "desktopPushId";
        std::string id = Engine::PlayerPrefs::GetString(key, "");
        // An empty stored value counts as no id yet. The new one is 32 hex digits, each from a
        // random number modulo 16, so 255 gives 15, "f".
        if (id.empty()) {
            // Not the game's seeded generator: two runs with one seed must not share an id.
            std::random_device device;
            static const char* hex = "0123456789abcdef";
            for (int i = 0; i < 32; ++i) id += hex[device() % 16];
            Engine::PlayerPrefs::SetString(key, id);
        }
        done(id);
    }

private:
    std::string appId;
};

PushSdk*& slot() {
    static PushSdk* current = nullptr;
    return current;
}

}  // namespace

PushSdk& PushSdk::Current() {
    // Built on the first call and kept as the fallback while the slot is null.
    static DesktopPush desktop;
    return slot() ? *slot() : desktop;
}

void PushSdk::Use(PushSdk* sdk) { slot() = sdk; }

}  // namespace VeskGame
