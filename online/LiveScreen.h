// A live screen component of type T, without creating one: an answer for a screen that is not
// loaded is dropped.
#pragma once
#include "services/framework/Singletons.h"

namespace Online {

template <class T>
T* Live() {
    return Tavri::detail::FindLive<T>();
}

}  // namespace Online
