// What the game asks of the push-notification service: initialise with an application id and
// report the device's push user id. The desktop stand-in keeps one stable id per machine in the
// preference store and receives nothing.
#pragma once
#include <functional>
#include <string>

namespace VeskGame {

class PushSdk {
public:
    virtual ~PushSdk() = default;
    virtual void Init(const std::string& appId, std::function<void(const std::string&)> onReceived,
                      std::function<void(const std::string&)> onOpened) = 0;
    // Foreground notifications shown as ordinary system notifications.
    virtual void SetForegroundAsNotification() = 0;
    virtual void EndInit() = 0;
    virtual void IdsAvailable(std::function<void(const std::string& userId)> done) = 0;

    static PushSdk& Current();
    static void Use(PushSdk* sdk);  // not owned; nullptr puts the desktop stand-in back
};

}  // namespace VeskGame
