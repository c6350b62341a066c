// Bottom of the plug-in base chain: a VST 2.4 effect with a parameter table,
// value laws, programs, A/B slots, parameter groups and parameter undo.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vst2/AudioEffectX.h"

// One parameter as the plug-in defines it: the default plain value and its range.
struct PlugParameter {
    char name[32];
    char unit[32];
    float value;
    float min;
    float max;
    int32_t law;
    float normalised;
    int32_t group;
};

// One channel of the processing object's layout.
struct ChannelLayoutEntry {
    int32_t speaker = 0;
    std::string name;
    std::string midSideName;
};

// A program or an A/B slot: a name and one normalised value per parameter.
struct PlugProgram {
    char name[64] = {};
    std::unique_ptr<std::atomic<float>[]> values;
};

// Parameter undo record: a parameter and its value before a change, or a marker.
struct ParamUndoRecord {
    int32_t index;
    float value;
};

// Told after each idle tick of the processing object (the VST3 adapter listens).
class PlugIdleListener {
public:
    virtual ~PlugIdleListener() = default;
    virtual void onIdleTick() = 0;
};

class PlugBase : public AudioEffectX {
public:
    static constexpr int32_t kGroupBegin = -1000;
    static constexpr int32_t kGroupEnd = -1001;
    static constexpr int32_t kEditorMarkA = -1002;
    static constexpr int32_t kEditorMarkB = -1003;
    static constexpr int32_t kParameterTextSize = 256;
    static constexpr int32_t kProgramChangeSelector = vstFourCC('p', 'r', 'c', 'h');

    PlugBase(audioMasterCallback audioMaster, const PlugParameter* definitions, int32_t numParams,
             int32_t numPrograms, int32_t uniqueId);
    ~PlugBase() override;

    PlugBase(const PlugBase&) = delete;
    PlugBase& operator=(const PlugBase&) = delete;

    int32_t getNumParams() const { return numParams; }
    int32_t getNumPrograms() const { return numPrograms; }

    // VST 2.4 operations.
    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
    void setSampleRate(float rate) override;
    void resume() override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    void processDoubleReplacing(double** inputs, double** outputs, int32_t frames) override;
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void getParameterName(int32_t index, char* text) override;
    void getParameterLabel(int32_t index, char* text) override;
    void getParameterDisplay(int32_t index, char* text) override;
    bool getVendorString(char* text) override;
    bool getEffectName(char* name) override;
    intptr_t vendorSpecific(int32_t, intptr_t, void*, float) override { return 0; }
    int32_t canDo(char*) override { return 0; }
    bool getInputProperties(int32_t index, VstPinProperties* properties) override;
    bool getOutputProperties(int32_t index, VstPinProperties* properties) override;

    // Programs.
    int32_t getProgram() override;
    void setProgram(int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;

    // Parameter undo brackets (they also tell the host).
    bool beginEdit(int32_t index) override;
    bool endEdit(int32_t index) override;

    // Parameters.
    virtual float getTagValue(int32_t index);
    virtual void setProgramNameAt(int32_t index, const char* name);
    virtual float valueToNormalized(int32_t index, float plain);
    virtual float normalizedToValue(int32_t index, float normalised);
    virtual float getParameterValue(int32_t index);
    virtual float getParameterPlain(int32_t index);
    // text holds kParameterTextSize bytes; compactText asks for the short form
    // of option menus, a negative precision for the row's automatic decimals.
    virtual void getParameterDisplayText(int32_t index, char* text, bool compactText, int32_t precision);
    virtual void getParameterText(int32_t index, float normalised, char* text, bool compactText, int32_t precision);
    virtual int32_t getParameterLaw(int32_t index);
    virtual float getParameterMin(int32_t index);
    virtual float getParameterMax(int32_t index);
    virtual int32_t stepCount(int32_t index);
    virtual int32_t stepSize(int32_t index);
    virtual float hostNormalized(int32_t index, float value, bool toHost);
    virtual int32_t getParameterGroup(int32_t index);
    virtual void* getPlugData() { return nullptr; }

    // A/B slots.
    virtual void loadABSlot(int32_t slot);
    virtual void saveABSlot(int32_t slot);
    virtual int32_t getCurrentABSlot() { return currentABSlot.load(std::memory_order_relaxed); }
    virtual void setCurrentProgramIndex(int32_t program);
    virtual void setABSelectParameter(int32_t index) { abSelectParameter = index; }
    virtual void selectABSlot(int32_t slot);
    int32_t getABSlotCount() const { return static_cast<int32_t>(abSlots.size()); }

    // Called by the shared idle timer: when woken (IdleTimer::wake) and when
    // the period idlePeriodMs() answered after the previous call is up.
    virtual void idle() {}
    // Milliseconds until the next idle wanted without a wake; negative: none.
    virtual int idlePeriodMs() const { return 10; }
    void setIdleListener(PlugIdleListener* listener) { idleListener.store(listener); }
    void notifyIdleListener() {
        if (PlugIdleListener* l = idleListener.load()) l->onIdleTick();
    }

    // Edits with host notification and undo.
    virtual void setParameterPlain(int32_t index, float plain, bool hostOnly = false);
    virtual void setParameterPlainGrouped(int32_t index, float plain, bool hostOnly = false);
    virtual void setParameterWithEdit(int32_t index, float value, bool hostOnly = false);
    virtual void setParameterWithEditGrouped(int32_t index, float value, bool hostOnly = false);
    virtual void beginChangeGroup();
    virtual void endChangeGroup();
    virtual void undoParameters() { undoRedoParameters(false); }
    virtual void redoParameters() { undoRedoParameters(true); }
    virtual bool canUndoParameters();
    virtual bool canRedoParameters();
    virtual void clearParameterUndo();

    // Linear gain factor of a channel's reduction; -1 for none.
    virtual float getGainReduction(int32_t /*channel*/) { return -1.f; }
    // Whether the effect runs on any channel count (equal in and out).
    virtual bool canAnyChannelCount() { return false; }
    virtual void setChannelLayout(const std::vector<ChannelLayoutEntry>& entries) { channelLayout = entries; }
    const std::vector<ChannelLayoutEntry>& getChannelLayout() const { return channelLayout; }
    virtual void offlineChanged(bool /*offline*/) {}
    virtual void updateProcessLevel();
    virtual void setTrackName(const char* /*name*/) {}

    // Parameter groups (shown as units); group number g names the g-th entry, from 1.
    virtual int32_t getGroupCount() { return static_cast<int32_t>(groups.size()); }
    virtual const char* getGroup(int32_t index);

    virtual void setOptionOne(bool flag) { optionOne = flag; }
    virtual void setOptionTwo(bool flag) { optionTwo = flag; }
    bool getOptionOne() const { return optionOne; }
    bool getOptionTwo() const { return optionTwo; }

    // Called after a sample-rate change, on resume, after a program or slot load and on parameter writes.
    virtual void requestReset(bool /*first*/) {}
    virtual void undoRedoParameters(bool redo);

    virtual void processBlockDouble(double** inputs, double** outputs, int32_t frames, double mix) = 0;
    virtual void processBlock(float** inputs, float** outputs, int32_t frames, double mix) = 0;
    // The plug-in's product name.
    bool getProductString(char* text) override = 0;

    int32_t getFrameCounter() const { return frameCounter.load(std::memory_order_relaxed); }
    bool isOffline() const { return offline.load(std::memory_order_relaxed); }
    bool isLoading() const { return loading.load(std::memory_order_relaxed); }
    std::vector<ParamUndoRecord> getUndoList();
    std::vector<ParamUndoRecord> getRedoList();

protected:
    bool inRange(int32_t index) const { return index >= 0 && index < numParams; }
    void makeABSlots(int32_t count);
    void addGroup(const std::string& name) { groups.push_back(name); }
    void setNotifyHostOnSlotLoad(bool notify) { notifyHostOnSlotLoad = notify; }
    void setHostEditsOff(bool off) { hostEditsOff = off; }
    // Current value of a parameter as an undo record keeps it.
    float undoValueOf(int32_t index);
    void hostBeginEdit(int32_t index);
    void hostEndEdit(int32_t index);
    void hostAutomate(int32_t index, float value);
    void applyWithHostEdit(int32_t index, float value);
    // Stores a normalised value in the record, the current program and A/B
    // slot (no lock, no allocation); true when its changed bit was clear.
    bool storeParameter(int32_t index, float value);

    struct ParameterRecord {
        char name[32];
        char unit[32];
        std::atomic<float> value;
        std::atomic<float> min;
        std::atomic<float> max;
        int32_t law;
        std::atomic<float> normalised;
        int32_t group;
    };

    std::vector<PlugParameter> definitions;
    std::unique_ptr<ParameterRecord[]> parameters;
    std::unique_ptr<std::atomic<uint32_t>[]> changedBits;
    int32_t changedWords = 0;
    std::atomic<bool> loading{false};
    int32_t abSelectParameter = -1;
    std::atomic<int32_t> frameCounter{0};
    std::vector<ChannelLayoutEntry> channelLayout;
    std::atomic<bool> offline{false};
    bool hostEditsOff = false;
    bool optionOne = false;
    bool optionTwo = false;

    std::vector<PlugProgram> programs;
    std::atomic<int32_t> currentProgram{0};
    std::vector<PlugProgram> abSlots;
    std::atomic<int32_t> currentABSlot{0};
    bool notifyHostOnSlotLoad = true;
    std::atomic<bool> applyingUndo{false};
    std::vector<std::string> groups;

    std::atomic<PlugIdleListener*> idleListener{nullptr};
    std::mutex undoMutex;
    std::vector<ParamUndoRecord> undoList;
    std::vector<ParamUndoRecord> redoList;

private:
    PlugProgram makeProgram(const char* name);
    void setProgramValues(PlugProgram& program, int32_t index, float value);
};
