/*
 * Sets the authenticated flag first, then runs any callback before returning.
 */
#include "services/social/GPSManager.h"

namespace Tavri {

void GPSManager::Authenticate(std::function<void()> callback) {
    IsAuthenticate = true;
    if (callback) callback();
}

}  // namespace Tavri
