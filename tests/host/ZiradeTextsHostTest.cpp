// The tuning source's parameter texts as a host reads them through the
// bundle: plain values to texts, UTF-8 names cut for the host's strings.
#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/PluginModule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Libraries/Utils/FileUtils.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/common/memorystream.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

std::string utf8(const char16* s) { return utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(s))); }

TEST(ZiradeTextsThroughTheHost, ValueToTextOfParameters) {
    testhost::PluginModule module;
    ASSERT_TRUE(module.load(SORVANE_ZIRADE_BUNDLE)) << module.error();
    auto component = module.create<IComponent>(module.classes().at(0).info.cid);
    ASSERT_TRUE(component);
    auto* app = new testhost::TestHostApplication("Test Host");
    ASSERT_EQ(component->initialize(app), kResultOk);
    FUnknownPtr<IEditController> controller(component);
    ASSERT_TRUE(controller);

    // Scale 3 has a 300-byte name of three-byte characters after one ASCII byte.
    std::string longName = "x";
    while (longName.size() < 300) longName += "\xe2\x82\xac";
    const std::string state =
        "{\"scaleList\":[{\"scaleDef\":{\"name\":\"one\",\"octsize\":12}},{\"scaleDef\":{\"name\":\"two\",\"octsize\":12}},"
        "{\"scaleDef\":{\"name\":\"" + longName + "\",\"octsize\":12}}],"
        "\"macros\":{\"macros\":[{\"type\":0},{\"type\":7},{\"type\":7,\"midiControl\":5,\"midiCC\":" +
        std::to_string(60 | (72 << 8)) + "}]}}";
    auto* stream = new MemoryStream(const_cast<char*>(state.data()), static_cast<TSize>(state.size()));
    ASSERT_EQ(component->setState(stream), kResultOk);
    stream->release();

    auto text = [&](ParamID id, double plain) {
        String128 s{};
        controller->getParamStringByValue(id, controller->plainParamToNormalized(id, plain), s);
        return utf8(s);
    };
    // The load is applied by the engine's worker: wait until the third scale is there.
    const std::string scaleText = "3 : " + longName;
    // Cut to 255 bytes at a character start, then to the host's 127 units.
    size_t cut = 255;
    while ((static_cast<unsigned char>(scaleText[cut]) & 0xC0) == 0x80) --cut;
    std::u16string wide = utf8ToUtf16(scaleText.substr(0, cut));
    const std::string expected = utf16ToUtf8(wide.substr(0, 127));
    for (int i = 0; i < 500 && text(2, 127) != expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(text(2, 127), expected);
    EXPECT_EQ(text(3, 0), "1 : one");
    EXPECT_EQ(text(3, 1), "2 : two");

    struct Case {
        ParamID id;
        double plain;
        const char* text;
    };
    const Case cases[] = {
        {4, 1, "SINE"},         {4, 0, "OFF"},         {5, 9.99, "10.0 ms"}, {5, 1500, "1.5 s"},
        {5, 12000, "12 s"},     {6, 0, "-inf dB"},     {6, 0.5, "-6.0 dB"},  {7, 0, "OFF"},
        {8, 100, "100"},        {9, 64, "0"},          {9, 70, "6"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.id, c.plain), c.text) << c.id << " " << c.plain;
    const std::string ranged = text(10, 66);
    EXPECT_EQ(ranged.rfind("2 (", 0), 0u) << ranged;

    EXPECT_EQ(component->terminate(), kResultOk);
    component = nullptr;
    app->release();
}

} // namespace
