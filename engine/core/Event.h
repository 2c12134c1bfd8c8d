// Events with listeners: listeners are called synchronously, inside the raising call, in the
// order they subscribed. A listener may unsubscribe itself (or another) while the event is raised.
#pragma once
#include <functional>
#include <memory>
#include <vector>

namespace Engine {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    using Id = int;

    Id Subscribe(Listener fn) {
        listeners.push_back({++lastId, std::make_shared<Listener>(std::move(fn))});
        return lastId;
    }
    void Unsubscribe(Id id) {
        for (auto& l : listeners)
            if (l.id == id) l.fn.reset();
    }
    void Clear() {
        for (auto& l : listeners) l.fn.reset();
    }
    int Count() const {
        int n = 0;
        for (auto& l : listeners) n += l.fn != nullptr;
        return n;
    }

    void Raise(Args... args) {
        ++raising;
        const size_t n = listeners.size();  // listeners added while raising wait for the next raise
        for (size_t i = 0; i < n; ++i) {
            auto fn = listeners[i].fn;  // keep alive while it runs
            if (fn) (*fn)(args...);
        }
        if (--raising == 0) std::erase_if(listeners, [](const Entry& e) { return !e.fn; });
    }
    void operator()(Args... args) { Raise(args...); }

private:
    struct Entry {
        Id id;
        std::shared_ptr<Listener> fn;
    };
    std::vector<Entry> listeners;
    Id lastId = 0;
    int raising = 0;
};

}  // namespace Engine
