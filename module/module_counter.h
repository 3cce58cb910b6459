// Nested module entry and exit calls: the initialisation hook runs on the first entry, the
// termination hook on the matching last exit.
#pragma once

namespace kv {

class ModuleCounter {
public:
    using Hook = bool (*)();

    bool enter(Hook initHook) {
        if (++count_ == 1) return initHook();
        return true;
    }

    // An exit without a matching entry answers false and leaves the counter at 0, so that the
    // next entry initialises again.
    bool leave(Hook exitHook) {
        if (count_ == 0) return false;
        if (--count_ == 0) return exitHook();
        return true;
    }

    int count() const { return count_; }

private:
    int count_ = 0;
};

} // namespace kv
