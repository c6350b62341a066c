#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Plugin/IdleTimer.h"
#include "Libraries/Plugin/MIDIMap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "Libraries/Editor/FirstStartUpdate.h"
#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Plugin/PlugBase.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/TrueType/GuiText.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileUtils.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/opengl/GlxSurface.h"
#include "platform/gui/x11/X11FrameBackend.h"

using namespace VSTGUI;

namespace {

int tagNamed(const char* name) { return int(TagDictionary::instance().indexOf(name)); }

} // namespace

bool QuexEd::openGLSwitchedOff() {
    if (const char* force = std::getenv("SORVANE_SOFTWARE_FRAME"); force && *force && std::strcmp(force, "0") != 0) {
        return true;
    }
    char value[32] = {};
    return readRegistryValue("SOFTWARE\\QuexSound\\OpenGL", "disabled", value, sizeof value) &&
           std::strcmp(value, "true") == 0;
}

bool QuexEd::openGLAskedFor() {
    if (const char* ask = std::getenv("SORVANE_OPENGL_FRAME"); ask && *ask && std::strcmp(ask, "0") != 0) {
        return true;
    }
    char value[32] = {};
    return readRegistryValue("SOFTWARE\\QuexSound\\OpenGL", "disabled", value, sizeof value) &&
           std::strcmp(value, "false") == 0;
}

namespace {
// OpenGL's drawing hooks off: bitmaps and tiles draw as on the software frame.
void drawLikeSoftware() {
    VGEditor::bitmapDrawHook = nullptr;
    openGLEnabled = false;
}
} // namespace

VSTGUI::CFrame* QuexEd::openGLFrameFactory(VGEditor* editor, const VSTGUI::CRect& rect, void* parent, int flag) {
    // A frame on a host window draws with OpenGL in a GLX child window when it
    // can; a frame without a window (headless tests and tools) draws in
    // software unless a tool installs the headless OpenGL factory itself.
    if (!parent) return new CGFrame(rect, nullptr, static_cast<VSTGUIEditorInterface*>(editor), flag, editor);
    // A software rasteriser redraws the whole frame on the CPU; the software
    // frame draws only what changed, so it is taken unless OpenGL was asked for.
    if (!openGLAskedFor() && VSTGUI::glxRendererIsSoftware()) {
        drawLikeSoftware();
        return new CGFrame(rect, parent, static_cast<VSTGUIEditorInterface*>(editor), flag, editor,
                           std::make_unique<VSTGUI::x11::X11FrameBackend>());
    }
    // Without OpenGL the frame falls back to software in an X window of its own.
    return createGLFrame(static_cast<VSTGUIEditorInterface*>(editor), editor, rect, parent, flag,
                         [] { return std::make_unique<VSTGUI::x11::X11FrameBackend>(); });
}

QuexEd::QuexEd(AudioEffect* effect, const QuexEdConstants& constants)
    : VGEditor(effect), k(constants), freeWidth(constants.width), freeHeight(constants.height),
      baseWidth(float(constants.width)), baseHeight(float(constants.height)) {
    setDefaultSize(k.width, k.height);
    const int n = k.valueCacheSize > 0 ? k.valueCacheSize : 0;
    valueCache.reset(new std::atomic<float>[std::size_t(n)]);
    dirtyWords = (n + 63) / 64;
    valueDirty.reset(new std::atomic<uint64_t>[std::size_t(dirtyWords)]);
    for (int i = 0; i < n; ++i) {
        valueCache[std::size_t(i)].store(0.0f, std::memory_order_relaxed);
    }
    for (int i = 0; i < dirtyWords; ++i) {
        valueDirty[std::size_t(i)].store(0, std::memory_order_relaxed);
    }
    // OpenGL frames unless switched off; the switch is read before any GL call.
    if (openGLSwitchedOff()) {
        frameFactoryHook = nullptr;
        bitmapDrawHook = nullptr;
    } else if (!openGLAskedFor() && VSTGUI::glxSoftwareRendererSeen()) {
        // A software rasteriser found at an earlier open: software from the start.
        frameFactoryHook = nullptr;
        drawLikeSoftware();
    } else {
        frameFactoryHook = openGLFrameFactory;
        bitmapDrawHook = glDrawBitmapHook;
        openGLEnabled = true;
    }
    frameHooksEnabled = true;
    installGuiTextRenderer();
    widgets::smallFontSize = 13;
    widgets::standardFontSize = 14;
    widgets::largeFontSize = 15;
    widgets::bitmapFillByte = 3;
    seenRebuildGeneration = presetRebuildGeneration().load(std::memory_order_acquire);
}

QuexEd::~QuexEd() { QuexEd::close(); }

PlugBase* QuexEd::plug() const { return dynamic_cast<PlugBase*>(effect); }

bool QuexEd::open(void* parent) {
    QuexEd::close();
    AEffGUIEditor::open(parent);
    openWithLayout(parent, "ui");
    drawnByOpenGL = frameIsOpenGL();
    lastIdleTick = -1;
    restoringState = false;
    relayoutPending = presetMenuRebuild = wheelUpdate = hideMouseUpdate = true;
    closed = false;
    return true;
}

void QuexEd::close() {
    closed = true;
    // The render thread stops (outside the lock it takes) before the frame
    // window, and with it the GL window inside it, goes.
    if (auto* gl = dynamic_cast<OGLFrame*>(frame); gl && gl->render) gl->render->destroyGL();
    if (frame) {
        // Drawing and gestures stop before any pointer into the frame goes.
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->close();
        // A content scale belongs to the window that goes: the host sets it
        // again for its next view (one set before that view opens is kept).
        hostScale = 1.0f;
    }
    presetMenu = presetMenuSource = nullptr;
    learnMenu = nullptr;
    // A learn started here never outlives the editor; another editor's learn goes on.
    if (learningTag != -1) {
        learningTag = -1;
        midiMap().setLearnTag(-1);
    }
    toolTipsBar = nullptr;
    setupPage = nullptr;
    mouseoverTooltip = nullptr;
    sliderTooltip = nullptr;
    hoveredControl = nullptr;
    sliderTooltipFader = nullptr;
    undoButton = redoButton = nullptr;
    VGEditor::close();
    // Idle periods may depend on an open editor (work it did is the engine's again).
    IdleTimer::wake();
}

void QuexEd::postBuild() {
    if (!frame) {
        return;
    }
    learnMenu = new COptionMenu(CRect(), this, tagNamed("kGUIMIDILearn"));
    learnMenu->setVisible(false);
    frame->addView(learnMenu);
}

void QuexEd::setParameter(int32_t index, float value) {
    if (index == PlugBase::kEditorMarkA || index == PlugBase::kEditorMarkB) {
        undoRedoState(index == PlugBase::kEditorMarkA, value != 0.0f);
    }
    if (index < 0 || index >= k.valueCacheSize) {
        return;
    }
    // The value is stored before its bit is raised, so whoever clears the bit
    // reads this value or a later one.
    valueCache[std::size_t(index)].store(value, std::memory_order_relaxed);
    valueDirty[std::size_t(index) / 64].fetch_or(uint64_t(1) << (index % 64), std::memory_order_release);
}

float QuexEd::cachedValue(int tag) const {
    return tag >= 0 && tag < k.valueCacheSize ? valueCache[std::size_t(tag)].load(std::memory_order_relaxed) : 0.0f;
}

int QuexEd::drainValueCache() {
    int shown = 0;
    for (int w = 0; w < dirtyWords; ++w) {
        if (valueDirty[std::size_t(w)].load(std::memory_order_relaxed) == 0) {
            continue;
        }
        uint64_t bits = valueDirty[std::size_t(w)].exchange(0, std::memory_order_acquire);
        while (bits) {
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            const int tag = w * 64 + bit;
            showParameterValue(tag, valueCache[std::size_t(tag)].load(std::memory_order_relaxed));
            ++shown;
        }
    }
    return shown;
}

void QuexEd::clearValueCache() {
    for (int i = 0; i < k.valueCacheSize; ++i) {
        valueCache[std::size_t(i)].store(0.0f, std::memory_order_relaxed);
    }
    for (int w = 0; w < dirtyWords; ++w) {
        valueDirty[std::size_t(w)].store(0, std::memory_order_relaxed);
    }
}


void QuexEd::beginEdit(long index) {
    editGestureActive = true;
    AEffGUIEditor::beginEdit(index);
}

void QuexEd::endEdit(long index) {
    AEffGUIEditor::endEdit(index);
    updateUndoRedoButtons();
    editGestureActive = false;
    hoverStartTime = 0;
}

void QuexEd::updateUndoRedoButtons() {
    PlugBase* p = plug();
    if (!frame || !p) {
        return;
    }
    if (!undoButton) {
        const int i = findTag(tagNamed("kGUIUndo"), -1);
        undoButton = i >= 0 ? getControl(i) : nullptr;
    }
    if (!redoButton) {
        const int i = findTag(tagNamed("kGUIRedo"), -1);
        redoButton = i >= 0 ? getControl(i) : nullptr;
    }
    auto apply = [](CControl* button, bool active) {
        if (auto* d = dynamic_cast<nCanDisable*>(button); d && d->disabled == active) {
            d->setDisabled(!active);
            button->setDirty(true);
        }
    };
    apply(undoButton, p->canUndoParameters());
    apply(redoButton, p->canRedoParameters());
}

bool QuexEd::takeSnapshot(StateSnapshot& out, bool isProgram) {
    if (!effect) {
        return false;
    }
    void* data = nullptr;
    const int32_t size = effect->getChunk(&data, isProgram);
    if (size <= 0 || !data) {
        return false;
    }
    try {
        out.data.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    } catch (const std::bad_alloc&) {
        return false; // the restore still happens, without this snapshot
    }
    out.isProgram = isProgram;
    return true;
}

bool QuexEd::replaceWholeState(const void* data, int32_t size, bool isProgram) {
    if (!effect || !data || size <= 0) {
        return false;
    }
    std::vector<char> bytes(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    return putWholeState(bytes, isProgram, "the given state");
}

bool QuexEd::putWholeState(std::vector<char>& bytes, bool isProgram, const std::string& source) {
    if (!effect) {
        return false;
    }
    StateSnapshot before;
    const bool haveBefore = takeSnapshot(before, false);
    if (effect->setChunk(bytes.data(), int32_t(bytes.size()), isProgram) <= 0) {
        reportRefusedState(source);
        return false;
    }
    if (haveBefore) {
        undoStack.push_back(std::move(before));
    }
    if (auto* fx = dynamic_cast<AudioEffectX*>(effect)) {
        fx->beginEdit(PlugBase::kEditorMarkB);
        fx->endEdit(PlugBase::kEditorMarkB);
    }
    redoStack.clear();
    return true;
}

void QuexEd::reportRefusedState(const std::string& source) {
    Alerts::instance().add(brandName() + " : File Access Error",
                           "Failed to read from " + source + "\nYour data has not been loaded");
}

void QuexEd::setPresetMenuSource(CPresetSubMenu* menu, int index) {
    presetMenuSource = menu;
    chosenPresetIndex = index;
}

void QuexEd::undoRedoState(bool isProgram, bool redo) {
    std::vector<StateSnapshot>& from = redo ? redoStack : undoStack;
    std::vector<StateSnapshot>& to = redo ? undoStack : redoStack;
    if (from.empty() || !effect) {
        return;
    }
    StateSnapshot now;
    const bool haveNow = takeSnapshot(now, isProgram);
    StateSnapshot top = std::move(from.back());
    from.pop_back();
    restoringState = true;
    if (effect->setChunk(top.data.data(), int32_t(top.data.size()), top.isProgram) <= 0) {
        // The state in place stays; the refused one would be refused again.
        restoringState = false;
        reportRefusedState(redo ? "the redo history" : "the undo history");
        return;
    }
    if (haveNow) {
        now.presetFolder = presetMenuSource ? presetMenuSource->getFolder() : std::string();
        now.presetIndex = chosenPresetIndex;
        to.push_back(std::move(now));
    }
    if (presetMenu && !top.presetFolder.empty() && top.presetIndex >= 0) {
        presetMenuSource = presetMenu->findSubMenu(top.presetFolder);
        chosenPresetIndex = top.presetIndex;
        currentPresetName = presetMenuSource ? presetMenuSource->getFolder() : std::string();
        presetLoaded();
    }
    restoringState = false;
}

void QuexEd::saveUISettings(JsonNode* root) {
    if (!root) {
        return;
    }
    JsonNode* s = jsonCreateObject();
    jsonAddItemToObject(s, "uimode", jsonCreateNumber(appliedUiMode));
    jsonAddItemToObject(s, "zoomState", jsonCreateNumber(zoomState));
    jsonAddItemToObject(s, "freeWidth", jsonCreateNumber(freeWidth));
    jsonAddItemToObject(s, "freeHeight", jsonCreateNumber(freeHeight));
    jsonAddItemToObject(root, "settings", s);
}

void QuexEd::loadUISettings(const JsonNode* root) {
    if (!root) {
        return;
    }
    const JsonNode* s = jsonGetObjectItem(root, "settings");
    auto read = [&](const char* key, int& into) {
        const JsonNode* n = s ? jsonGetObjectItem(s, key) : nullptr;
        if (n && jsonKind(n) == JsonNumber && std::isfinite(n->valueDouble) && std::fabs(n->valueDouble) < 1e9) {
            into = int(n->valueDouble);
        }
    };
    read("uimode", uiMode);
    read("zoomState", zoomState);
    if (!restoringState) {
        read("freeWidth", freeWidth);
        read("freeHeight", freeHeight);
        if (baseWidth > 0) {
            zoom = float(freeWidth) / baseWidth;
        }
    }
    relayoutPending = true;
}
