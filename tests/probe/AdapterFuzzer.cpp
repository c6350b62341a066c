// Host input to the adapter: state bytes, typed parameter text and events.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/host/lib/HostObjects.h"
#include "tests/probe/ProbePlug.h"
#include "Libraries/Adapter/VST3Wrap.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The application is declared before the adapter, so it is destroyed after it and is still there
// for terminate.
struct Instance {
    Instance() : wrap(owned(new VST3Wrap())) { wrap->initialize(&app); }
    ~Instance() { wrap->terminate(); }
    testhost::TestHostApplication app;
    IPtr<VST3Wrap> wrap;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Built on the first input and kept, so parameter values and other adapter state carry over
    // from one input to the next.
    static Instance instance;
    VST3Wrap* wrap = instance.wrap;
    // The first byte selects the entry point and the rest is its payload.
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0) {
        IPtr<testhost::MemoryStream> stream = owned(new testhost::MemoryStream);
        stream->write(const_cast<uint8_t*>(data), static_cast<int32>(size), nullptr);
        // Back to the start, or setState would begin reading at the end of what was just written.
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        wrap->setState(stream);
    } else if (mode == 1) {
        // The extra zero unit ends the text whatever the input holds. A payload of 5 bytes gives 3
        // units: two copied and the zero; the odd byte is dropped.
        std::vector<char16> text(size / 2 + 1, 0);
        std::memcpy(text.data(), data, size / 2 * 2);
        ParamValue value = 0;
        for (ParamID id : {ParamID(ProbePlug::kCutoff), VST3Wrap::kProgramId, VST3Wrap::kPitchBendId})
            wrap->getParamValueByString(id, text.data(), value);
    } else {
        testhost::ProcessDataBuilder builder({2}, {2}, 64);
        // Records of 8 bytes: kind, sample offset, channel or length, key, then a float. A shorter
        // tail is ignored.
        for (size_t i = 0; i + 8 <= size; i += 8) {
            Event e{};
            e.sampleOffset = data[i + 1] % 64;
            float x;
            // Takes the bits as they are, so NaN, infinities and values far outside 0..1 reach the
            // adapter.
            std::memcpy(&x, data + i + 4, sizeof x);
            switch (data[i] % 4) {
            case 0:
                e.type = Event::kNoteOnEvent;
                // The channel can be as high as 255 and the key as low as -128, both outside what
                // MIDI allows.
                e.noteOn = {int16(data[i + 2]), int16(int8_t(data[i + 3])), x, x, 0, -1};
                break;
            case 1:
                e.type = Event::kNoteOffEvent;
                e.noteOff = {int16(data[i + 2]), int16(int8_t(data[i + 3])), x, -1, x};
                break;
            case 2:
                e.type = Event::kPolyPressureEvent;
                e.polyPressure = {int16(data[i + 2]), int16(int8_t(data[i + 3])), x, -1};
                break;
            default:
                e.type = Event::kDataEvent;
                // The length is cut to what remains of the input. With a size of 24 and i at 16, a
                // length byte of 200 becomes 8. The event points into the input, which outlives
                // the process call below.
                e.data = {uint32(std::min<size_t>(data[i + 2], size - i)), DataEvent::kMidiSysEx, data + i};
                break;
            }
            builder.inputEvents().addEvent(e);
            builder.inputChanges().add(VST3Wrap::kControllerId + data[i + 3] % 128, 0, x);
        }
        wrap->process(builder.data(64));
    }
    return 0;
}
