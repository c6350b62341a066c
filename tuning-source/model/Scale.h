// One entry of the scale list: the current definition with its saved copy,
// display order, chord memories, automatic mapping, generator settings and
// macros. Reached only under its recursive mutex (LockingProxy<Scale>).
#pragma once

#include "tuning-source/model/CreatorValue.h"
#include "tuning-source/model/GeneratorStats.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Ratio.h"
#include "tuning-source/model/ScaleCreatorTable.h"
#include "tuning-source/model/ScaleDefinition.h"
#include "tuning-source/model/ScaleOwner.h"
#include "tuning-source/model/TagNumbers.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct JsonNode;

namespace zirade {

constexpr int kDisplayOrderRows = 2050;
constexpr int kStepTableSize = 2049;

enum ScaleSortMode : int32_t { kSortCustom = 0, kSortStep = 1, kSortKeyboard = 2, kSortPitch = 3 };

enum AutoMapTag : int32_t {
    kAutoMapMenu = guiTag("kAutoMapMenu"),
    kAutoMapMenuChromatic = guiTag("kAutoMapMenuChromatic"),
    kAutoMapMenuWhite = guiTag("kAutoMapMenuWhite"),
    kAutoMapMenuBlack = guiTag("kAutoMapMenuBlack"),
    kAutoMapMenuBlackSpread = guiTag("kAutoMapMenuBlackSpread")
};

// Each mapping's menu entry is followed by its restart, divide and spread forms.
enum KeyboardMenuCommand : int32_t {
    kKeyboardMenuMapChromatic = guiTag("kKeyboardMenuMapChromatic"),
    kKeyboardMenuMapChromaticRestart = kKeyboardMenuMapChromatic + 1,
    kKeyboardMenuMapChromaticDivide = kKeyboardMenuMapChromatic + 2,
    kKeyboardMenuMapChromaticSpread = kKeyboardMenuMapChromatic + 3,
    kKeyboardMenuMapWhite = guiTag("kKeyboardMenuMapWhite"),
    kKeyboardMenuMapWhiteRestart = kKeyboardMenuMapWhite + 1,
    kKeyboardMenuMapWhiteDivide = kKeyboardMenuMapWhite + 2,
    kKeyboardMenuMapWhiteSpread = kKeyboardMenuMapWhite + 3,
    kKeyboardMenuMapBlack = guiTag("kKeyboardMenuMapBlack"),
    kKeyboardMenuMapBlackRestart = kKeyboardMenuMapBlack + 1,
    kKeyboardMenuMapBlackDivide = kKeyboardMenuMapBlack + 2,
    kKeyboardMenuMapBlackSpread = kKeyboardMenuMapBlack + 3
};

// Each automatic mapping's tag lies this far above its keyboard menu command.
constexpr int kAutoMapCommandOffset = int{kAutoMapMenuChromatic} - int{kKeyboardMenuMapChromatic};

using LIMConvertProvider = std::function<std::shared_ptr<const LIMConvert>()>;

// What an edit changed, as the work Scale::refresh does for it. The sorted
// frequencies always follow, and the edit notice unless kRefreshSilent; the rest
// run in this order: frequencies, mapped keys, graph notice, step table, (sorted),
// sort order, (notice), tuning flag, pitch sort.
enum ScaleRefresh : uint32_t {
    kRefreshFrequencies = 1u << 0,  // the 128 key frequencies from the definition
    kRefreshGraph = 1u << 1,        // the owner's graph notice
    kRefreshStepTable = 1u << 2,
    kRefreshTuningModified = 1u << 3,
    kRefreshPitchSort = 1u << 4,    // sort mode 3 falls back when the order broke
    kRefreshMappedKeys = 1u << 5,   // the keys the map reaches
    kRefreshSortOrder = 1u << 6,    // the display order again in its current mode
    kRefreshSilent = 1u << 7,       // no edit notice: the scale was loaded, not edited

    // Map, map start or reference: the key frequencies only.
    kMapChanged = kRefreshFrequencies,
    // Steps set wholesale (generated, reverted): the caller settles the flags.
    kStepsReplaced = kRefreshFrequencies | kRefreshGraph | kRefreshStepTable,
    // A step, the size or the period edited.
    kStepsEdited = kStepsReplaced | kRefreshTuningModified | kRefreshPitchSort,
    // A whole scale read in: everything derived, no notices; the caller settles the flags.
    kScaleLoaded = kRefreshFrequencies | kRefreshMappedKeys | kRefreshStepTable | kRefreshSortOrder | kRefreshSilent,
};

class Scale : public std::recursive_mutex, public MacroController {
public:
    Scale(ScaleOwner* owner, LIMConvertProvider converter, ScaleCreatorTable* creators);
    Scale(const Scale& other);
    Scale& operator=(const Scale&) = delete;
    ~Scale() override;

    // Names and fields.
    const std::string& getName() const { return scaleDef.name; }
    const std::string& getDescription() const { return scaleDef.description; }
    void setName(const char* text) { scaleDef.name = text ? text : ""; }
    void setDescription(const char* text) { scaleDef.description = text ? text : ""; }
    const std::string& getSavedName() const { return saved_.name; }
    const std::string& getSavedDescription() const { return saved_.description; }
    int getSavedMapSize() const { return saved_.mapsize; }
    const ScaleDefinition& savedDefinition() const { return saved_; }
    int getSize() const { return scaleDef.octsize; }
    int getMapSize() const { return scaleDef.mapsize; }
    int getTonicKey() const { return scaleDef.tonickey; }
    int getRefKey() const { return scaleDef.refkey; }
    double getRefFreq() const { return scaleDef.reffreq; }
    double getTonicFreq() const { return scaleDef.tonicFreq; }
    const std::array<int32_t, kNumKeys>& getMapping() const { return scaleDef.mapping; }
    const std::array<double, kNumKeys>& frequencies() const { return scaleDef.frequencies; }

    double noteFrequency(int key) const;
    double stepValue(int index) const;
    double stepNum(int index) const;
    double stepDen(int index) const;
    bool isStepIntegral(int index) const;
    double stepNormalized(int index) const;
    // The same of the saved definition; index size - 1 is the saved period.
    double savedStepNum(int index) const;
    double savedStepDen(int index) const;
    double savedStepNormalized(int index) const;
    double periodValue() const { return scaleDef.period.value(); }
    double periodNum() const { return scaleDef.period.num; }
    double periodDen() const { return scaleDef.period.den; }
    bool isPeriodIntegral() const { return scaleDef.period.isIntegral(); }
    double periodNormalized() const { return scaleDef.period.toNormalized(); }
    double stepFrequency(int k) const;
    int mappedStep(int slot) const;
    int stepOfKey(int key) const;
    std::vector<int> keysMappedToStep(int k) const;
    int countMappedKeys() const;
    const std::vector<int>& mappedKeys() const { return mappedKeys_; }
    int indexOfMappedKey(int key) const;
    int mappedKeyAt(int index) const;
    bool isTuningModified() const { return tuningModified_; }
    bool isMappingModified() const { return mappingModified_; }
    // Goes up whenever any scale's modified flags or generator cache change:
    // readers of the modified marks compare it instead of locking each scale.
    // Any thread, no lock.
    static uint64_t marksCount();
    bool isSizeUnchanged() const { return scaleDef.octsize == saved_.octsize; }
    bool isStepUnchanged(int index) const;
    int getSortMode() const { return sortMode_; }
    bool isSortUp() const { return sortUp_; }
    const std::array<int32_t, kDisplayOrderRows>& displayOrder() const { return displayOrder_; }
    const std::array<double, kStepTableSize>& stepTable() const { return stepTable_; }
    const std::array<double, kNumKeys>& sortedFrequencies() const { return sortedFrequencies_; }
    bool isHarmonicDisplayed(int k) const;
    // Every step's harmonics flag at once (one lock for a pass over the steps).
    std::bitset<kMaxScaleSize> displayedHarmonics() const { return displayHarmonics_; }
    std::vector<uint8_t>& chordMemorySlot(int bank, int slot);
    // Removes every occurrence of the key, or adds it keeping the chord sorted
    // and without repeats (bank mod 3, slot mod 8).
    void editChordMemory(int bank, int slot, uint8_t key, bool remove);
    bool hasScaleCache() const { return scaleCache_ != nullptr; }
    ScaleDefinition* scaleCacheSlot() const { return scaleCache_.get(); }
    int getScaleCreatorIndex() const { return scaleCreator_; }
    // A zero value outside the table; the setter ignores indices outside it.
    CreatorValue creatorParamValue(int group, int param) const;
    void setCreatorParamValue(int group, int param, const CreatorValue& value);
    int getAutoMappingTag() const { return autoMappingTag_; }
    int getAutoMappingNumOctaves() const { return autoMappingNumOctaves_; }
    const std::string& getSourcePath() const { return sourcePath_; }
    // Never null: without a provider (or an answer from it) the unit is cents.
    std::shared_ptr<const LIMConvert> getLIMConvert() const;
    bool isTonicLinked() const { return tonicLinked_; }
    bool isMappingFrozen() const { return mappingFrozen_; }
    int getOverlapX() const { return overlapX_; }
    int getOverlapY() const { return overlapY_; }
    const std::vector<int32_t>& scaleCreatorModes() const { return scaleCreatorMode_; }
    // The generators reported by the scale generator, kept for the statistics.
    std::vector<GeneratorStats>& generatorList() { return generators_; }
    ScaleCreatorTable* creatorTable() const { return creators_; }
    ScaleOwner* owner() const { return owner_; }

    // Editing.
    void setStepRatio(int index, double num, double den, bool recalc);
    void setStepNormalized(int index, double v);
    void setPeriodRatio(double num, double den, bool recalc);
    void setSize(int n);
    void setMapSize(int m);
    void setTonicKey(int key, bool recalc);
    void setRefKey(int key, bool recalc);
    void setRefFreq(double hz, bool recalc);
    void setRefFreqNormalized(double v);
    void setTonicLinked(bool linked);
    void setMappingEntry(int slot, int step, bool recalc);
    void setMapping(const std::vector<int32_t>& entries, bool recalc);
    void setMappingFrozen(bool frozen) { mappingFrozen_ = frozen; }
    void setAutoMapping(int tag, int octaves);
    void setHarmonicsDisplayed(int step, bool shown);
    void clearHarmonicsDisplayed() { displayHarmonics_.reset(); }
    void setOverlap(int x, int y);
    void setTuningModified() { setTuningFlag(true); }
    void setMappingModified() { setMappingFlag(true); }
    void setSourcePath(const std::string& path) { sourcePath_ = path; }
    void commitAsSaved(bool fromCache);
    void revertTuning();
    void revertMapping();
    void revertAll();
    // Regenerates in creator mode, then the refresh of an edited step.
    void recalculate();
    void updateFrequencies(bool rebuildStepTable, bool notifyGraph);
    // The one refresh path: brings the derived data and the owner's notices up
    // to date with what changed (ScaleRefresh bits).
    void refresh(uint32_t what);
    void updateTuningModified();
    void updateMappingModified();

    // Mapping, order and step edits.
    void fixMapping(bool withRefresh);
    void applyKeyboardMapping(int command, bool update);
    void reapplyAutoMapping(bool withRefresh);
    void adjustDisplayOrderForSize(int oldSize, int newSize);
    void setSortOrder(int mode, bool reversed);
    bool checkPitchSort();
    // False when refused (index out of range, or the scale already has 2048 steps).
    bool insertStep(int index, double num, double den);
    bool insertStepBetween(int index, int unused, bool useUnits);
    void deleteStep(int index);
    void rotateToStep(int k);
    void sortSteps();

    // Creator mode.
    void beginScaleCreator(std::unique_ptr<ScaleDefinition> definition);
    std::unique_ptr<ScaleDefinition> takeScaleCache();
    void endScaleCreator(bool keep, int previousSize);
    void regenerateFromCreator(bool withRefresh, bool generate, bool reset);
    void setScaleCreatorIndex(int index);
    void swapScaleCreatorModes(std::vector<int32_t>& modes);

    // Step arithmetic.
    void reduceToPeriod(Ratio& r) const;
    Ratio stepHarmonic(int i, int n) const;
    Ratio stepSubharmonic(int i, int n) const;
    void stepChangeFromSaved(int j, double& num, double& den) const;
    void setPeriodNormalized(double x, bool stretch, bool recompute);
    int rowCount() const;
    // The name as one file name (see safeFileName); '\' also becomes '_', and
    // "", "." and ".." give "Untitled".
    std::string getFileSafeName() const;
    void rebuildCreatorParamValues();

    // Files and JSON.
    bool loadFromPath(const std::string& path);
    // Exports of the current definition (ScaleExport.cpp); a file that
    // cannot be created is skipped without a message.
    // Each writes through a temporary file renamed into place; false when
    // nothing was written (the previous file stays).
    bool writeSclFile(const std::string& path) const;
    bool writeKbmFile(const std::string& path) const;
    bool writeEmptyKbmFile(const std::string& path) const;
    bool writeTunFile(const std::string& path) const;
    JsonNode* toJson() const;
    void fromJson(const JsonNode* json);

    ScaleDefinition scaleDef;

private:
    void setRatioClamped(Ratio& target, double num, double den, bool withRefresh);
    void setSlotClamped(int slot, double num, double den, bool withRefresh);
    void rebuildStepTable();
    void rebuildSortedFrequencies();
    void rebuildMappedKeys();
    void notifyGraph();
    void notifyEdited();
    // The only writers of the modified flags and the cache: each change moves marksCount().
    void setTuningFlag(bool on);
    void setMappingFlag(bool on);
    void setScaleCache(std::unique_ptr<ScaleDefinition> cache);
    // The first mapped key from startKey down, then from the map size down.
    void searchRefKeyDown(int startKey);
    int groupCount() const;
    bool importScaleFile(const std::string& path);
    ScaleStep& slot(int index);

    ScaleOwner* owner_;
    ScaleDefinition saved_;
    std::unique_ptr<ScaleDefinition> scaleCache_;
    std::string sourcePath_ = "default";
    LIMConvertProvider converter_;
    bool tuningModified_ = false;
    bool mappingModified_ = false;
    bool tonicLinked_ = true;
    bool sortUp_ = false;
    std::array<double, kNumKeys> sortedFrequencies_{};
    std::array<double, kStepTableSize> stepTable_{};
    int32_t stepTableUsed_ = 0;
    std::array<int32_t, kDisplayOrderRows> displayOrder_{};
    std::bitset<kMaxScaleSize> displayHarmonics_;
    int32_t sortMode_ = kSortStep;
    std::vector<int> mappedKeys_;
    bool mappingFrozen_ = false;
    int32_t autoMappingTag_ = kAutoMapMenuChromatic;
    int32_t autoMappingNumOctaves_ = 0;
    std::array<std::array<std::vector<uint8_t>, 8>, 3> chordMem_;
    int32_t scaleCreator_ = 0;
    std::vector<std::vector<CreatorValue>> creatorValues_;
    ScaleCreatorTable* creators_;
    std::vector<int32_t> scaleCreatorMode_;
    std::vector<GeneratorStats> generators_;
    int32_t overlapX_ = 1;
    int32_t overlapY_ = 8;
    // Size for which an insertion has already placed the new row.
    int32_t insertedDisplayRowFor_ = -1;
};

} // namespace zirade
