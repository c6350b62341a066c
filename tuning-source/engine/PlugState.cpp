// The tuning source's own sections of the state object, and loading them
// while the edit-log worker is parked.
#include "tuning-source/engine/Plug.h"

#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/LoadFromJSONEDLEntry.h"
#include "tuning-source/model/ModelJson.h"

#include <algorithm>

namespace zirade {

namespace {

constexpr int kStateVersion = 110;
constexpr int kMaxScales = 128;

} // namespace

JsonNode* Plug::getStateJson(bool isPreset) {
    JsonNode* root = PlugBaseJSON::getStateJson(isPreset);
    if (!root) return nullptr;
    JsonNode* list = jsonCreateArray();
    auto snapshot = scales_.snapshot();
    for (const ScaleRef& scale : *snapshot) jsonAddItemToArray(list, (scale ? scale : defaultScale_)->toJson());
    jsonAddItemToObject(root, "scaleList", list);
    jsonAddItemToObject(root, "macros", globalMacros_.toJson());
    auto number = [root](const char* key, int32_t value) { jsonAddItemToObject(root, key, jsonCreateNumber(value)); };
    number("activeScaleMidiControl", midi_.getScaleMidiControl(false));
    number("morphScaleMidiControl", midi_.getScaleMidiControl(true));
    number("activeScaleMidi", midi_.getScaleMidi(false));
    number("morphScaleMidi", midi_.getScaleMidi(true));
    number("activeScaleStepMidi", midi_.getScaleStepMidi(false));
    number("morphScaleStepMidi", midi_.getScaleStepMidi(true));
    number("refScaleIndex", refIndex_.load());
    number("versionNumber", kStateVersion);
    if (EngineEditor* editor = engineEditor_.load()) editor->saveUISettings(root, isPreset);
    return root;
}

JsonNode* Plug::loadStateJson(const char* text, bool isPreset) {
    if (!text) return nullptr;
    // While this thread applies entries (a whole-state undo, a parameter undo)
    // it holds the edit-log mutex: the load runs where it is, without
    // loadSerial_, which a loader waiting for this very thread may hold. The
    // object-wide undo flag is not asked: another thread's undo says nothing
    // about this thread.
    const bool onApplier = isApplyingThread();
    std::unique_lock<std::mutex> serial(loadSerial_, std::defer_lock);
    if (!onApplier) serial.lock();

    // Before the worker starts and after it ended the load runs inline too.
    bool parked = false;
    if (!onApplier && workerStarted_.load() && isRunning()) {
        {
            std::lock_guard<std::mutex> lock(loadMutex_);
            parkReached_.store(false);
        }
        if (!pushEntry(std::make_unique<LoadFromJSONEDLEntry>(&parkReached_))) return nullptr;
        std::unique_lock<std::mutex> lock(loadMutex_);
        loadCondition_.wait(lock, [this] { return parkReached_.load() || workerEnded_; });
        parked = parkReached_.load();
    }

    jsonLoading_.store(true);
    LoadingScope loading(this);
    JsonNode* tree = parseStateJson(text);
    if (tree) {
        readExtraJson(tree);
        applyStateKeys(tree, isPreset);
    }
    jsonLoading_.store(false);

    {
        std::lock_guard<std::mutex> lock(loadMutex_);
        if (parked) ++loadGeneration_;
    }
    loadCondition_.notify_all();
    return tree;
}

void Plug::replaceScaleList(const JsonNode* list) {
    const int n = std::min(jsonGetArraySize(list), kMaxScales);
    scales_.replacing.store(true);
    if (n < scales_.size()) {
        scales_.truncate(n);
    } else if (n > scales_.size()) {
        ScaleList::Snapshot next = *scales_.snapshot();
        while (static_cast<int>(next.size()) < n) next.push_back(newScale());
        scales_.publish(std::move(next));
    }
    auto snapshot = scales_.snapshot();
    const JsonNode* element = list ? list->child : nullptr;
    for (int i = 0; i < n && element; ++i, element = element->next) {
        const ScaleRef& scale = (*snapshot)[static_cast<size_t>(i)];
        auto locked = scale.lock();
        locked->fromJson(element);
    }
    scales_.replacing.store(false);
}

void Plug::applyStateKeys(JsonNode* tree, bool isPreset) {
    // Macros parked by the previous load: nothing can reach them while the worker is parked.
    globalMacros_.releaseDeferred();
    for (const ScaleRef& scale : *scales_.snapshot()) scale->macros.releaseDeferred();

    const JsonNode* list = jsonGetObjectItem(tree, "scaleList");
    if (jsonKind(list) == JsonArray) replaceScaleList(list);
    if (const JsonNode* macros = jsonGetObjectItem(tree, "macros"); jsonKind(macros) == JsonObject)
        globalMacros_.fromJson(macros, false, getNumScales(), kMaxScaleSize);

    auto stateInt = [tree](const char* key, int fallback) {
        return modeljson::toInt(jsonGetObjectItem(tree, key), fallback);
    };
    midi_.setScaleSelectMidi(false, stateInt("activeScaleMidiControl", 0), stateInt("activeScaleMidi", 0),
                             stateInt("activeScaleStepMidi", -1));
    midi_.setScaleSelectMidi(true, stateInt("morphScaleMidiControl", 0), stateInt("morphScaleMidi", 0),
                             stateInt("morphScaleStepMidi", -1));
    // -1 none, -2 the morph scale, else an index into the list as loaded;
    // anything else is none.
    const int ref = stateInt("refScaleIndex", -1);
    refIndex_.store(ref >= -2 && ref < getNumScales() ? ref : -1);

    setStateJson(tree, isPreset);

    scale_.updateScaleMorphs(-2, -1);
    queueSnapRequest(false, -2, -1, -1, false);
    postTuningUpdate();
    scale_.updateControlNotes();
    scale_.updateNoteFilter();
    scale_.countHeldDegrees();
    refreshGridController();
    pushEntry(makeEDLEntry(EDLKind::kGraphUpdate, 0));
    pushEntry(makeControllerEDLEntry(9));
    if (EngineEditor* editor = engineEditor_.load()) editor->loadUISettings(tree, isPreset);
}

} // namespace zirade
