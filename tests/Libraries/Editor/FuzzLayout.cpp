// Layout texts of any bytes: parsed, built into a headless frame, dumped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Libraries/Editor/VGEditor.h"
#include "Libraries/Editor/ViewTreeDump.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "platform/gui/CControl.h"

using namespace VSTGUI;

namespace {

class FuzzEditor : public VGEditor {
public:
    FuzzEditor() : VGEditor(nullptr) {}
    void build(const char* text, std::size_t size) {
        frame = createFrame(CRect(0, 0, 992, 702), nullptr);
        buildFromXml(text, size);
    }
    std::string dump() const { return viewdump::dumpTree(frame); }
    // Two element names are enough to build nested containers and controls from a layout; other
    // names give no view.
    CView* createElement(const char* name, const CRect& r, CControlListener*, int tag, CFrame* f, const CPoint&,
                         const CPoint&, XmlAttributes a) override {
        if (std::strcmp(name, "Box") == 0) {
            return new CGViewContainer(r, f, nullptr, getAttributeBool(a, "hide"));
        }
        if (std::strcmp(name, "Ctl") == 0) {
            auto* c = new CControl(r, nullptr, tag);
            // The mask keeps the low byte, so the value stays within 0 and 1 for any input: hex
            // 180 becomes 80, or 128/255, about 0.502.
            c->setValue(float(getAttributeHex(a, "col") & 0xff) / 255.0f);
            return c;
        }
        return nullptr;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // libFuzzer calls this once before the first input, so the inputs share these tags.
    TagDictionary::instance().parse("kFuzzA=1, kFuzzB, kFuzzC=100");
    return 0;
}

// Each input gets an editor of its own, so no view tree carries over to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEditor ed;
    ed.build(reinterpret_cast<const char*>(data), size);
    (void)ed.dump();
    // 1 is the tag of kFuzzA. The call needs the tree still standing, so close() comes last.
    ed.setParameter(1, 0.5f);
    ed.close();
    return 0;
}
