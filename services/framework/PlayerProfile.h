// The player's record as the services see it: sign-in id, name, country and push id. The record
// belongs to the player data beside the services, so the game installs it in each run (the
// screens do, with their scenes); without one the services read nothing and write nothing.
#pragma once
#include "engine/core/App.h"

#include <memory>
#include <optional>
#include <string>

namespace Tavri {

class PlayerProfile {
public:
    virtual ~PlayerProfile() = default;

    // None before the document is loaded.
    virtual std::optional<std::string> FbId() const = 0;
    virtual std::optional<std::string> CountryCode() const = 0;
    // Each returns whether the change was committed.
    virtual bool SetFbId(std::optional<std::string> fbId) = 0;
    virtual bool SetUsername(std::optional<std::string> username) = 0;
    virtual bool SetCountryCode(std::optional<std::string> countryCode) = 0;
    virtual bool SetCountryName(std::optional<std::string> countryName) = 0;
    virtual bool SetOneSignalId(std::optional<std::string> oneId) = 0;

    // The running App's profile; null until one is installed.
    static PlayerProfile* Current() { return slot().get(); }
    static void Install(std::unique_ptr<PlayerProfile> profile) { slot() = std::move(profile); }

private:
    struct Slot {
        std::unique_ptr<PlayerProfile> Profile;
    };
    static std::unique_ptr<PlayerProfile>& slot() { return Engine::RunStateOf<Slot>().Profile; }
};

}  // namespace Tavri
