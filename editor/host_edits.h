// How the editor's changes reach the host: every changed parameter as a begin / perform / end
// edit, bulk changes as one group edit, the project marked dirty only when something was sent or
// a saved member changed. The component's bank, sound and tuning operations write through it.
#pragma once

#include "component/edit_sink.h"
#include "editor/view.h"
#include "engine/param_ids.h"

#include <optional>

namespace kv {

class View::HostEdits final : public EditSink {
public:
    HostEdits(View& view, Tune& tune) : view_(view), tune_(tune) {}

    // EditSink: one parameter, inside its own begin / end gesture.
    void setParameter(int id, double normalized) override { send(id, normalized, true); }
    void markDirty() override;

    // Stores and performs one quantized value; with `gesture` wrapped in begin and end edit.
    void send(int id, double normalized, bool gesture);
    void beginEdit(int id);
    void endEdit(int id);

    // The live values now become the undo snapshot of the next edit sent; nothing is pushed when
    // no edit follows, so a gesture that changes nothing keeps the redo history.
    // Armed inside a bulk change it lasts until that change ends; armed outside (a drag), until
    // disarmed.
    void armUndo(const ParamSnapshot& before) {
        armedUndo_ = before;
        armedInBulk_ = bulkDepth_ > 0;
    }
    void disarmUndo() { armedUndo_.reset(); }

    // Edits sent between the two form one host group edit (started with the first edit); the
    // dirty mark and a latency restart for "Quality" follow at the end. Scopes nest.
    void beginBulk();
    void endBulk();

    int editsSent() const { return editsSent_; }

private:
    void commitUndo();

    View& view_;
    Tune& tune_;
    std::optional<ParamSnapshot> armedUndo_;
    bool armedInBulk_ = false;
    int bulkDepth_ = 0;
    bool groupOpen_ = false;
    bool dirtyWanted_ = false;
    bool qualityChanged_ = false;
    int editsSent_ = 0;
    int editsAtBulkStart_ = 0;
};

// One bulk change for the lifetime of the object.
class View::BulkEdit {
public:
    explicit BulkEdit(HostEdits& edits) : edits_(edits) { edits_.beginBulk(); }
    ~BulkEdit() { edits_.endBulk(); }
    BulkEdit(const BulkEdit&) = delete;
    BulkEdit& operator=(const BulkEdit&) = delete;

private:
    HostEdits& edits_;
};

} // namespace kv
