#include "tools/editor-snapshot/StandInEditor.h"

#include <memory>

#include "Libraries/Editor/QuexEd.h"
#include "tuning-source/engine/Plug.h"

namespace zdriver {

namespace {

class StandIn : public QuexEd {
public:
    explicit StandIn(zirade::Plug& plug) : QuexEd(&plug, kTuningSourceEditor) {}
};

// The engine's view of the editor. The processing object owns the editor
// window object (as its host-side editor), the Plug owns this link.
class StandInLink : public zirade::EngineEditor {
public:
    explicit StandInLink(StandIn& e) : editor(e) {}
    bool isClosed() const override { return editor.isClosed(); }
    int uiPage() const override { return 0; }
    void setGraphStale() override {}
    int octaveOffset() const override { return -2; }
    void applyPreferences() override {}
    void saveUISettings(JsonNode* state, bool) override { editor.saveUISettings(state); }
    void loadUISettings(const JsonNode* state, bool) override { editor.loadUISettings(state); }

private:
    StandIn& editor;
};

std::unique_ptr<zirade::EngineEditor> makeStandIn(zirade::Plug& plug) {
    auto* editor = new StandIn(plug); // registers with the Plug, which deletes it
    return std::make_unique<StandInLink>(*editor);
}

} // namespace

void installStandInEditor() { zirade::Plug::setEditorFactory(makeStandIn); }

} // namespace zdriver
