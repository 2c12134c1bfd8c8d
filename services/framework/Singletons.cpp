/*
 * Turns typeid names into readable ones for naming singleton objects.
 */
#include "services/framework/Singletons.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Tavri::detail {

std::string DemangledName(const char* mangled) {
    int status = 0;
    // __cxa_demangle allocates with malloc, so the buffer must go to free, not delete.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(mangled);
}

// "Tavri::Rotate" becomes "Rotate".
std::string SimpleTypeName(const std::string& fullName) {
    const auto pos = fullName.rfind("::");
    return pos == std::string::npos ? fullName : fullName.substr(pos + 2);
}

}  // namespace Tavri::detail
