// Saved preference values laid over current ones.
#include <gtest/gtest.h>

#include <string>

#include "Libraries/Editor/JsonMerge.h"
#include "Libraries/Framework/JsonNode.h"

namespace {
// Lays source over destination and prints the destination, which jsonMergeObject changes in place.
// The smart pointers own both trees and the printed text until the returned string has copied it.
// A failed print gives an empty string, which matches no case below.
std::string mergedText(const char* source, const char* destination) {
    JsonPtr s(jsonParse(source)), d(jsonParse(destination));
    jsonMergeObject(s.get(), d.get());
    JsonText t(jsonPrintUnformatted(d.get()));
    return t ? t.get() : "";
}
} // namespace

// The merged text is compared whole, so key spelling and order count too, and both stay the
// destination's: a 3 under view/zoom/VALUE in the source comes out under View/Zoom/value.
TEST(JsonMerge, OnlyNumericValuesOfEntriesInBothTreesMove) {
    struct Case {
        const char* name;
        const char* source;
        const char* destination;
        const char* want;
    } cases[] = {
        {"same order", R"({"View":{"Zoom":{"value":2},"Grid":{"value":1}}})",
         R"({"View":{"Zoom":{"value":1},"Grid":{"value":0}}})", R"({"View":{"Zoom":{"value":2},"Grid":{"value":1}}})"},
        {"category key differs in case", R"({"view":{"zoom":{"VALUE":3}}})", R"({"View":{"Zoom":{"value":1}}})",
         R"({"View":{"Zoom":{"value":3}}})"},
        {"other order", R"({"B":{"y":{"value":5}},"A":{"x":{"value":4}}})", R"({"A":{"x":{"value":0}},"B":{"y":{"value":0}}})",
         R"({"A":{"x":{"value":4}},"B":{"y":{"value":5}}})"},
        {"source-only item not added", R"({"A":{"x":{"value":4},"extra":{"value":9}},"New":{}})",
         R"({"A":{"x":{"value":0}}})", R"({"A":{"x":{"value":4}}})"},
        {"destination-only item kept", R"({"A":{}})", R"({"A":{"x":{"value":7}}})", R"({"A":{"x":{"value":7}}})"},
        {"text value never copied", R"({"A":{"x":{"value":"On"}}})", R"({"A":{"x":{"value":1}}})",
         R"({"A":{"x":{"value":1}}})"},
        {"fraction", R"({"A":{"x":{"value":0.25}}})", R"({"A":{"x":{"value":1}}})", R"({"A":{"x":{"value":0.25}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mergedText(c.source, c.destination), c.want);
    }
    // A null tree on either side has to be accepted. Nothing is compared here: the two calls only
    // have to return.
    JsonPtr d(jsonParse(R"({"A":{"x":{"value":1}}})"));
    jsonMergeObject(nullptr, d.get());
    jsonMergeObject(d.get(), nullptr);
}
