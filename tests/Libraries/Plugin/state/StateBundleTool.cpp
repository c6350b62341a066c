// Drives the state bundle as a host does, for the python check:
//   state_bundle_tool BUNDLE save FILE        getState of a fresh instance with a few values set
//   state_bundle_tool BUNDLE load FILE        setState, then prints every parameter value as JSON
// Exit code 1 when the host call fails.
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/PluginModule.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

// Exit code 2 stands for wrong usage or a bundle that cannot be used, which keeps it apart from a
// failed host call.
int main(int argc, char** argv) {
    const char* usage = "usage: sorvane_state_bundle_tool BUNDLE save|load FILE\n";
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    // strcmp gives 0 on a match, so this holds when the command is neither of the two words.
    if (argc != 4 || (std::strcmp(argv[2], "save") && std::strcmp(argv[2], "load"))) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::setlocale(LC_ALL, ""); // as a host does: the user's locale, commas and all
    const std::string command = argv[2];
    testhost::PluginModule module;
    if (!module.load(argv[1])) {
        std::fprintf(stderr, "cannot load: %s\n", module.error().c_str());
        return 2;
    }
    const auto classes = module.classes();
    if (classes.empty()) return 2;
    TUID cid{};
    // The first class in the bundle is the one tested.
    std::memcpy(cid, classes[0].info.cid, sizeof cid);
    testhost::TestHostApplication app;
    int rc = 2;
    {
        // The inner scope releases component and stream before the module is unloaded; their code
        // lives in the module, so a later release would run unloaded code.
        IPtr<IComponent> component = module.create<IComponent>(cid);
        IEditController* controller = nullptr;
        // One object serves as both component and controller. The query adds a reference, which is
        // given back at the end of the block.
        if (!component || component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)) != kResultOk)
            return 2;
        component->initialize(&app);
        // owned() takes over the reference that new created, without adding another.
        IPtr<testhost::MemoryStream> stream = owned(new testhost::MemoryStream);
        if (command == "save") {
            // Parameter changes reach the processing object through process().
            IAudioProcessor* processor = nullptr;
            if (component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor)) != kResultOk)
                return 2;
            testhost::ProcessDataBuilder builder({2}, {2}, 64);
            // Ids 0 and 2 get 0.125 and 1, the same values that ChunkTool writes into program 0
            // for gain and switch.
            builder.inputChanges().add(0, 0, 0.125);
            builder.inputChanges().add(2, 0, 1.0);
            // The queued changes take effect in this call, so it must come before getState.
            processor->process(builder.data(64));
            processor->release();
            rc = component->getState(stream) == kResultOk ? 0 : 1;
            std::ofstream out(argv[3], std::ios::binary);
            out.write(reinterpret_cast<const char*>(stream->getData()), static_cast<std::streamsize>(stream->getSize()));
        } else if (command == "load") {
            std::ifstream in(argv[3], std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            int32 written = 0;
            stream->write(bytes.data(), static_cast<int32>(bytes.size()), &written);
            // Writing leaves the position at the end; without the rewind setState would find
            // nothing to read.
            stream->seek(0, IBStream::kIBSeekSet, nullptr);
            if (component->setState(stream) == kResultOk) {
                rc = 0;
                std::string line = "{";
                for (int32 i = 0; i < 4; ++i) {
                    char number[64];
                    // to_chars ignores the locale set above, so the decimal sign stays a point and
                    // the output stays valid JSON. It writes no terminator, so the returned end
                    // marks the length.
                    auto end = std::to_chars(number, number + sizeof number, controller->getParamNormalized(static_cast<ParamID>(i))).ptr;
                    line += std::string(i ? ", " : "") + "\"" + std::to_string(i) + "\": " + std::string(number, end);
                }
                std::printf("%s}\n", line.c_str());
            } else {
                rc = 1;
            }
        }
        // The controller reference goes first, while component still keeps the object alive for
        // terminate().
        controller->release();
        component->terminate();
    }
    module.unload();
    return rc;
}
