// Puts process-wide values back as they were when it was made, whatever a test changed: the
// fixtures hold one as their first member, so it is made before and undone after everything else.
#pragma once
#include <tuple>

namespace TestSupport {

template <class... T>
class RestoreStatics {
public:
    explicit RestoreStatics(T&... values) : refs(values...), saved(values...) {}
    ~RestoreStatics() {
        std::apply([this](T&... ref) { std::apply([&](const T&... was) { ((ref = was), ...); }, saved); }, refs);
    }
    RestoreStatics(const RestoreStatics&) = delete;
    RestoreStatics& operator=(const RestoreStatics&) = delete;

private:
    std::tuple<T&...> refs;
    std::tuple<T...> saved;
};

template <class... T>
RestoreStatics(T&...) -> RestoreStatics<T...>;

}  // namespace TestSupport
