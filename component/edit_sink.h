// Where component-level operations (bank switching, loading a sound, a preset or a tuning) send
// the live parameter changes they make, so that the caller decides how they reach the host:
// the editor as grouped, host-notified edits, a test or a tool by storing them directly.
#pragma once

namespace kv {

class EditSink {
public:
    virtual ~EditSink() = default;
    // A new normalized value for one live parameter, already quantized.
    virtual void setParameter(int id, double normalized) = 0;
    // The project changed in a way the host should save (locks, favourites, banks, settings).
    virtual void markDirty() = 0;
};

} // namespace kv
