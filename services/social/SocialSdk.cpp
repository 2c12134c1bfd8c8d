#include "services/social/SocialSdk.h"

#include "services/social/ScriptedSocialSdk.h"

namespace Tavri {

namespace {
SocialSdk*& slot() {
    static SocialSdk* current = nullptr;
    return current;
}
}  // namespace

SocialSdk& SocialSdks::Current() {
    static ScriptedSocialSdk fallback;
    return slot() ? *slot() : fallback;
}

void SocialSdks::Use(SocialSdk* sdk) { slot() = sdk; }

}  // namespace Tavri
