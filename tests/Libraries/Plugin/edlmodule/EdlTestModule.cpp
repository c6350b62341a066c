// A test module whose instance owns an edit log with a running worker.
#include "Libraries/Plugin/PlugBaseEDL.h"
#include "platform/vst3/PluginConstants.h"
#include "platform/vst3/PluginInstance.h"
#include "platform/vst3/SingleComponentEffect.h"

#include <cstring>
#include <memory>

namespace sorvane {
const PluginConstants kPluginConstants = {"Edl Test Module", "Xedl", "1.0.0", "Instrument"};
}

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

intptr_t silentHost(AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }

// The worker is started in the constructor body and stopped in this destructor, so it runs only
// while the object is a whole ModulePlug; once the base destructor runs, these overrides no longer
// apply.
class ModulePlug : public PlugBaseEDL {
public:
    static const PlugParameter* table() {
        static const PlugParameter params[1] = {{"Gain", "", 0.f, 0.f, 1.f, 0, 0.f, 0}};
        return params;
    }
    ModulePlug() : PlugBaseEDL(silentHost, table(), 1, 1, 0x58656463) { startWorker(); }
    ~ModulePlug() override { stopWorker(); }
    void processBlockLocked(float**, float**, int32_t, double) override {}
    void processBlockDoubleLocked(double**, double**, int32_t, double) override {}
    bool getProductString(char* text) override {
        std::strcpy(text, "Edl Test Module");
        return true;
    }
};

// Owns the plug, and with it the worker thread, from initialize() to terminate(). The audio and
// state calls only report success.
class EdlInstance : public SingleComponentEffect {
public:
    tresult PLUGIN_API initialize(FUnknown* context) override {
        const tresult r = SingleComponentEffect::initialize(context);
        if (r != kResultOk)
            return r;
        // Reached only if the base accepted the context, so a failed initialize() starts no
        // worker.
        plug = std::make_unique<ModulePlug>();
        // Nothing waits for these entries, so the worker may still have some left when the
        // instance ends.
        for (int i = 0; i < 20; ++i)
            plug->pushEntry(makeEDLEntry(EDLEntry::kParamChange, 1));
        return kResultOk;
    }
    tresult PLUGIN_API terminate() override {
        // Destroying the plug stops the worker before the base is taken down.
        plug.reset();
        return SingleComponentEffect::terminate();
    }
    tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
    tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API process(ProcessData&) override { return kResultOk; }

private:
    std::unique_ptr<ModulePlug> plug;
};

}  // namespace

// The effect reaches FUnknown through several interfaces, so the cast has to name one of them.
FUnknown* sorvane::createPluginInstance() { return static_cast<IAudioProcessor*>(new EdlInstance); }
