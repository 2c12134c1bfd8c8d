/*
 * Resolves the SDK in use through one process-wide pointer; while it is null, a scripted SDK built
 * on first need answers instead.
 */
#include "services/social/SocialSdk.h"

#include "services/social/ScriptedSocialSdk.h"

namespace Tavri {

namespace {
SocialSdk*& slot() {
    static SocialSdk* current = nullptr;
    return current;
}
}  // namespace

SocialSdk& SocialSdks::Fallback() {
    static ScriptedSocialSdk fallback;
    return fallback;
}

SocialSdk& SocialSdks::Current() { return slot() ? *slot() : Fallback(); }

void SocialSdks::Use(SocialSdk* sdk) { slot() = sdk; }

}  // namespace Tavri
