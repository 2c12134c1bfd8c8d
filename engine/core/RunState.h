// The state of one run of the game, owned by its App: one instance of each state type, made on
// first use and destroyed with the App (newest first), so every App starts clean and nothing
// of a run outlives it.
#pragma once
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Engine {

class RunState {
public:
    RunState() = default;
    ~RunState() { Clear(); }
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    // The run's instance of T, default-made on first use.
    template <class T>
    T& Get() {
        auto it = index.find(typeid(T));
        if (it != index.end()) return *static_cast<T*>(items[it->second].ptr);
        auto owned = std::make_unique<T>();
        T* raw = owned.get();
        items.push_back({raw, [](void* p) { delete static_cast<T*>(p); }});
        owned.release();
        index.emplace(typeid(T), items.size() - 1);
        return *raw;
    }
    template <class T>
    T* Find() {
        auto it = index.find(typeid(T));
        return it == index.end() ? nullptr : static_cast<T*>(items[it->second].ptr);
    }
    template <class T>
    bool Has() const { return index.count(typeid(T)) != 0; }

    // Destroys every instance, newest first (a later one may hold on to an earlier one).
    void Clear() {
        while (!items.empty()) {
            Item it = items.back();
            items.pop_back();
            it.destroy(it.ptr);
        }
        index.clear();
    }

private:
    struct Item {
        void* ptr;
        void (*destroy)(void*);
    };
    std::vector<Item> items;
    std::unordered_map<std::type_index, size_t> index;
};

}  // namespace Engine
