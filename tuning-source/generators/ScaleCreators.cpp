/*
 * Builds the parameter table and the six scale creators that work on it, then runs a chosen
 * creator to turn a scale's settings into a list of steps. The constructor fills the table first,
 * because the creators refer to it and have their group keys resolved against it. Calls by creator
 * index check that index and forward to the creator, while param and tableEntry wrap indices
 * around. Building runs the creator under the scale's lock, thins its intervals by the mode list
 * and gathers spans per generator, which the second overload stores in the scale.
 */
#include "tuning-source/generators/ScaleCreators.h"

#include "tuning-source/generators/HarmonicSeriesScaleCreator.h"
#include "tuning-source/generators/Rank1ScaleCreator.h"
#include "tuning-source/generators/Rank2MOSScaleCreator.h"
#include "tuning-source/generators/Rank2ScaleCreator.h"
#include "tuning-source/generators/Rank3PBScaleCreator.h"
#include "tuning-source/generators/Rank3ScaleCreator.h"
#include "tuning-source/model/Scale.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zirade {

namespace {

CreatorParamDef intRow(const char* name, int min, int max, int def) {
    CreatorParamDef d;
    d.kind = kCreatorParamInt;
    d.min = CreatorValue::ofInt(min);
    d.max = CreatorValue::ofInt(max);
    d.def = CreatorValue::ofInt(def);
    d.name = name;
    return d;
}

CreatorParamDef realRow(const char* name, float min, float max, float def) {
    CreatorParamDef d;
    d.kind = kCreatorParamFloat;
    d.min = CreatorValue::ofFloat(min);
    d.max = CreatorValue::ofFloat(max);
    d.def = CreatorValue::ofFloat(def);
    d.name = name;
    d.extraSetting = 1.0;
    d.valueLaw = 0;
    d.precision = d.altPrecision = 2;
    return d;
}

// The bounds are reciprocals, 1/kRatioMax and kRatioMax/1, so the range reaches as far below 1/1
// as above it.
CreatorParamDef ratioRow(const char* name, double num, double den) {
    CreatorParamDef d;
    d.kind = kCreatorParamRatio;
    d.min = CreatorValue::ofRatio(1.0, kRatioMax);
    d.max = CreatorValue::ofRatio(kRatioMax, 1.0);
    d.def = CreatorValue::ofRatio(num, den);
    d.name = name;
    d.step = 0.05;
    d.fineStep = 0.0005;
    d.extraSetting = 1.0;
    d.valueLaw = 0;
    d.precision = 3;
    d.altPrecision = 2;
    return d;
}

// The range 0 to 2 fits exactly three items. The unit field carries their texts, parted by a
// backslash and an n as two characters, not by a line break.
CreatorParamDef itemRow(const char* name, const char* items) {
    CreatorParamDef d = intRow(name, 0, 2, 0);
    d.control = kCreatorControlItems;
    d.unit = items;
    d.extraSetting = 1.0;
    return d;
}

// Groups are placed by CreatorGroupIndex, so a new enum value needs a larger vector. Creators'
// parameters name their group by key, so a key changed here must change there too.
std::vector<CreatorParamGroup> buildTable() {
    std::vector<CreatorParamGroup> g(5);
    g[kGroupRank1] = {"QuexSoundRank1", {intRow("DIVISIONS", 1, 2048, 12)}};

    CreatorParamDef mosSize = intRow("MOS SIZE", -2048, 2048, 2);
    mosSize.control = kCreatorControlMenu;
    g[kGroupRank2MOS] = {"QuexSoundRank2MOS",
                         {mosSize, intRow("UP", 0, 2047, 1), intRow("DOWN", 0, 2047, 0),
                          intRow("SECONDARY MOS SIZE", 1, 2047, 0), intRow("MODE", 1, 2048, 0)}};

    g[kGroupGenerators].key = "QuexSoundGenerators";
    const double ratios[3][2] = {{3, 2}, {5, 4}, {7, 4}};
    const int ups[3] = {4, 1, 0};
    // Seven rows per generator, so the rows of generator k (from 0) start at 7 * k: 1 RATIO is row
    // 0, 2 RATIO row 7 and 3 UP row 15. Inserting a row shifts the ones after it.
    for (int k = 0; k < 3; ++k) {
        const std::string n = std::to_string(k + 1) + " ";
        auto& rows = g[kGroupGenerators].rows;
        rows.push_back(ratioRow((n + "RATIO").c_str(), ratios[k][0], ratios[k][1]));
        rows.push_back(intRow((n + "UP").c_str(), 0, 2047, ups[k]));
        rows.push_back(intRow((n + "DOWN").c_str(), 0, 2047, 0));
        rows.push_back(intRow((n + "PERIOD DIV").c_str(), -2047, 2048, 1));
        CreatorParamDef mult = intRow((n + "PERIOD MULT").c_str(), -100, 100, 0);
        mult.extraSetting = 1.0;
        rows.push_back(mult);
        rows.push_back(intRow((n + "LINK 1").c_str(), -2048, 2048, 0));
        rows.push_back(intRow((n + "LINK 2").c_str(), -2048, 2048, 0));
    }

    const float edge = 0.4999f;
    CreatorParamDef skew = realRow("SKEW", 0.0f, 0.9999f, 0.5f);
    skew.unit = "%";
    g[kGroupRank3PB] = {"QuexSoundRank3PB",
                        {realRow("POS1", -edge, edge, 0.0f), realRow("POS2", -edge, edge, 0.0f),
                         intRow("MULT1", 1, 2048, 1), intRow("MULT2", 1, 2048, 1),
                         itemRow("SHAPE", "PARALLELOGRAM\\nHEXAGON +\\nHEXAGON -"),
                         itemRow("TEMPER", "OFF\\nGENERATOR 1\\nGENERATOR 2"), skew,
                         realRow("HEX POS", -edge, edge, 0.0f)}};

    g[kGroupHarmonicSeries] = {"QuexSoundHarmonicSeries",
                               {intRow("UPPER", -1022, 1022, 18), intRow("LOWER", -1022, 1022, 1),
                                intRow("DIVISOR", 1, 1022, 1)}};
    return g;
}

// The % operator keeps the sign of the dividend, so n is added before the second %: with i = -1
// and n = 5, -1 becomes 4.
int positiveModulo(int i, int n) { return n > 0 ? ((i % n) + n) % n : 0; }

} // namespace

// groups is declared before creators, so it is built before them and destroyed after them, which
// their reference to it relies on.
ScaleCreators::ScaleCreators(ActiveScaleFn active, void* owner)
    : groups(buildTable()), activeScale(std::move(active)), plug(owner) {
    // The order must match ScaleCreatorIndex, since creator() uses the enum value as a position.
    // The member activeScale is passed, as the argument active has already been moved from.
    creators.push_back(std::make_unique<Rank1ScaleCreator>(activeScale, groups));
    creators.push_back(std::make_unique<Rank2ScaleCreator>(activeScale, groups));
    creators.push_back(std::make_unique<Rank2MOSScaleCreator>(activeScale, groups));
    creators.push_back(std::make_unique<Rank3ScaleCreator>(activeScale, groups));
    creators.push_back(std::make_unique<Rank3PBScaleCreator>(activeScale, groups));
    creators.push_back(std::make_unique<HarmonicSeriesScaleCreator>(activeScale, groups));
    for (auto& c : creators)
        for (int i = 0; i < c->numParams(); ++i)
            c->setParamGroup(i, findGroup(c->params()[i].groupKey));
}

ScaleCreators::~ScaleCreators() = default;

int ScaleCreators::findGroup(const std::string& key) const {
    for (int i = 0; i < groupCount(); ++i)
        if (groups[i].key == key)
            return i;
    return -1;
}

std::string ScaleCreators::groupName(int group) const {
    return group >= 0 && group < groupCount() ? groups[group].key : std::string();
}

int ScaleCreators::paramCount(int group) const {
    return group >= 0 && group < groupCount() ? static_cast<int>(groups[group].rows.size()) : 0;
}

// paramCount gives 0 for a bad group, so the one index test rejects a bad group as well;
// defaultValue and clampValue rely on the same.
int ScaleCreators::paramKind(int group, int index) const {
    if (index < 0 || index >= paramCount(group))
        return -1;
    return groups[group].rows[index].kind;
}

CreatorValue ScaleCreators::defaultValue(int group, int index) const {
    if (index < 0 || index >= paramCount(group))
        return CreatorValue();
    const CreatorParamDef& d = groups[group].rows[index];
    CreatorValue v;
    if (d.kind == kCreatorParamInt)
        v.intValue = d.def.intValue;
    else if (d.kind == kCreatorParamFloat)
        v.floatValue = d.def.floatValue;
    else
        v.ratio = d.def.ratio;
    return v;
}

void ScaleCreators::clampValue(int group, int index, CreatorValue& v) const {
    if (index < 0 || index >= paramCount(group))
        return;
    const CreatorParamDef& d = groups[group].rows[index];
    if (d.kind == kCreatorParamInt) {
        v.intValue = std::clamp(v.intValue, d.min.intValue, d.max.intValue);
    } else if (d.kind == kCreatorParamFloat) {
        // std::clamp would let a NaN through, because comparisons with NaN are false, so NaN falls
        // back to the row's default.
        v.floatValue = std::isnan(v.floatValue) ? d.def.floatValue
                                                : std::clamp(v.floatValue, d.min.floatValue, d.max.floatValue);
    } else if (d.kind == kCreatorParamRatio) {
        v.ratio.set(v.ratio.num, v.ratio.den);
    }
}

CreatorParamDef ScaleCreators::tableEntry(int group, int index) const {
    if (groups.empty())
        return {};
    const auto& g = groups[positiveModulo(group, groupCount())];
    if (g.rows.empty())
        return {};
    return g.rows[positiveModulo(index, static_cast<int>(g.rows.size()))];
}

ScaleCreator* ScaleCreators::creator(int index) const {
    return index >= 0 && index < creatorCount() ? creators[index].get() : nullptr;
}

std::string ScaleCreators::getCreatorName(int c) const {
    ScaleCreator* s = creator(c);
    return s ? s->title() : std::string();
}

int ScaleCreators::numParams(int c) const {
    ScaleCreator* s = creator(c);
    return s ? s->numParams() : 0;
}

// The empty tests must come first: positiveModulo returns 0 for a count of 0, and an empty vector
// has no element 0.
CreatorParam ScaleCreators::param(int c, int index) const {
    if (creators.empty())
        return {};
    ScaleCreator* s = creators[positiveModulo(c, creatorCount())].get();
    if (s->numParams() == 0)
        return {};
    return s->param(positiveModulo(index, s->numParams()));
}

int ScaleCreators::paramGroup(int c, int index) const {
    ScaleCreator* s = creator(c);
    return s ? s->paramGroup(index) : -1;
}

int ScaleCreators::paramIndexInGroup(int c, int index) const {
    ScaleCreator* s = creator(c);
    return s ? s->paramIndexInGroup(index) : -1;
}

bool ScaleCreators::takeParamChanged(int c, int index) {
    ScaleCreator* s = creator(c);
    return s && s->takeParamChanged(index);
}

void ScaleCreators::setParam(Scale& scale, int c, int index, double value, double den) {
    if (ScaleCreator* s = creator(c))
        s->setParam(scale, index, value, den);
}

// Goes to the base class's non-virtual store, whereas setParam is virtual and may do more in a
// creator that overrides it.
void ScaleCreators::setParamValue(Scale& scale, int c, int index, double value, double den) {
    if (ScaleCreator* s = creator(c))
        s->setParamValue(scale, index, value, den);
}

double ScaleCreators::parseValueText(int c, int index, const char* text) {
    ScaleCreator* s = creator(c);
    return s && index >= 0 && index < s->numParams() ? s->parseValueText(index, text) : 0.0;
}

std::string ScaleCreators::paramValueText(int c, int index, bool alt, int precision) {
    ScaleCreator* s = creator(c);
    return s ? s->paramValueText(index, alt, precision) : std::string();
}

void ScaleCreators::buildParamMenu(int c, int index, CreatorMenuSink* menu) {
    if (ScaleCreator* s = creator(c))
        s->buildParamMenu(index, menu);
}

bool ScaleCreators::isParamEnabled(int c, int index, bool noRefresh) {
    ScaleCreator* s = creator(c);
    return s && s->isParamEnabled(index, noRefresh);
}

// Runs reset, generate and generators in that order under one lock, so no other holder of that
// lock can change the scale in between. An unknown creator returns an empty list and leaves
// generatorsOut as it was.
std::vector<Ratio> ScaleCreators::buildScale(Scale& scale, int c, std::vector<CreatorGenerator>& generatorsOut,
                                             bool relink, bool reset) {
    std::vector<Ratio> result;
    ScaleCreator* s = creator(c);
    if (!s)
        return result;
    std::lock_guard<Scale> lock(scale);
    if (reset)
        s->reset();
    std::vector<CreatorInterval> intervals = s->generate(scale, relink);
    generatorsOut = s->generators(scale);

    // Step counts below 1 would never advance.
    std::vector<int32_t> modes;
    for (int32_t m : scale.scaleCreatorModes())
        if (m >= 1)
            modes.push_back(m);

    const size_t gens = generatorsOut.size();
    // Starting at 0 counts the 1/1, whose coordinates are all 0, although generate leaves it out:
    // coordinates 1, 2 and 3 give a span of 3, not 2.
    std::vector<int32_t> highest(gens, 0), lowest(gens, 0);
    const long long count = static_cast<long long>(intervals.size());
    // Position -1 stands for 1/1, so the first mode count leads from there. With modes 2, 1 and
    // six intervals, idx goes 1, 2, 4, 5 and then 7, which ends the walk; intervals 0 and 3 are
    // skipped.
    long long idx = -1;
    size_t n = 0;
    while (true) {
        if (idx >= 0) {
            const CreatorInterval& iv = intervals[static_cast<size_t>(idx)];
            result.push_back(iv.ratio);
            for (size_t g = 0; g < iv.coords.size() && g < gens; ++g) {
                const int32_t c0 = iv.coords[g];
                generatorsOut[g].stepSpans.push_back(c0);
                highest[g] = std::max(highest[g], c0);
                lowest[g] = std::min(lowest[g], c0);
            }
        }
        // An empty mode list moves one interval at a time and so keeps them all. Otherwise the
        // counts repeat from the start for as long as intervals remain.
        idx += modes.empty() ? 1 : modes[n % modes.size()];
        ++n;
        if (idx >= count)
            break;
    }
    for (size_t g = 0; g < gens; ++g)
        generatorsOut[g].maxSpan = highest[g] - lowest[g];
    return result;
}

// The first overload has released the scale's lock when it returns, so the lock is taken afresh
// for the generator list. An unknown creator leaves both steps and that list empty. generate is
// passed on as relink; the creator runs with either value.
void ScaleCreators::buildScale(std::vector<Ratio>& steps, Scale& scale, int c, bool generate, bool reset) {
    std::vector<CreatorGenerator> gens;
    steps = buildScale(scale, c, gens, generate, reset);
    std::lock_guard<Scale> lock(scale);
    auto& list = scale.generatorList();
    list.clear();
    for (const CreatorGenerator& g : gens) {
        GeneratorStats s;
        s.num = g.ratio.num;
        s.den = g.ratio.den;
        s.maxSpan = g.maxSpan;
        s.maxPrime = g.maxPrime;
        s.stepSpans.assign(g.stepSpans.begin(), g.stepSpans.end());
        list.push_back(std::move(s));
    }
}

} // namespace zirade
