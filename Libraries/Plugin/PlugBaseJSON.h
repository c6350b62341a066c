// The layer of the base chain that turns the plug-in's whole state into JSON
// bytes (StateChunk) and back: programs, A/B slots and their parameter values;
// subclasses add their own sections through the hooks.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Plugin/PlugBase.h"

class PlugBaseJSON : public PlugBase {
public:
    PlugBaseJSON(audioMasterCallback audioMaster, const PlugParameter* definitions, int32_t numParams,
                 int32_t numPrograms, int32_t uniqueId);
    ~PlugBaseJSON() override;

    // The bytes stay valid until this thread's next getChunk or resume, or
    // destruction; each thread gets its own buffer.
    int32_t getChunk(void** data, bool isPreset = false) override;
    // Answers byteSize when the state was applied, 0 when the bytes do not
    // inflate or parse (then nothing changed).
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset = false) override;
    void setParameter(int32_t index, float value) override;
    void resume() override;

    // The chunk in a buffer of the caller's own.
    std::vector<char> buildChunk(bool isPreset);
    // setChunk on const bytes; false when nothing was applied.
    bool applyChunk(const void* data, std::size_t size, bool isPreset);

    // The parsed state; null unless the text is a JSON object (an array, a
    // number or a string is as damaged as text that does not parse).
    static JsonNode* parseStateJson(const char* text);

    virtual JsonNode* getStateJson(bool isPreset);
    // Null (and nothing changed) when the text is no state object.
    virtual JsonNode* loadStateJson(const char* text, bool isPreset);
    virtual void setStateJson(JsonNode* tree, bool isPreset);
    virtual void writeProgramJson(JsonNode* object, int32_t index);
    virtual void writeABSlotJson(JsonNode* object, int32_t index);
    virtual void readProgramJson(JsonNode* object, int32_t index);
    virtual void readABSlotJson(JsonNode* object, int32_t index);
    virtual void writeProgramExtraJson(JsonNode* /*object*/, int32_t /*index*/) {}
    virtual void writeABSlotExtraJson(JsonNode* /*object*/, int32_t /*index*/) {}
    virtual void readProgramExtraJson(JsonNode* /*object*/, int32_t /*index*/) {}
    virtual void readABSlotExtraJson(JsonNode* /*object*/, int32_t /*index*/) {}
    virtual void readExtraJson(JsonNode* /*tree*/) {}
    virtual float convertLegacyParameterValue(int32_t /*id*/, float value) { return value; }
    virtual JsonNode* makePresetJson();
    virtual bool readPresetJson(const JsonNode* tree);
    virtual void setCompressionLevel(int32_t level) { compressionLevel = level; }
    int32_t getCompressionLevel() const { return compressionLevel; }

    bool isStateChanged() const { return stateChanged.load(std::memory_order_relaxed); }
    void setStateChanged(bool changed) { stateChanged.store(changed, std::memory_order_relaxed); }

protected:
    // Program "None" with every parameter at its normalised default.
    PlugProgram makeNoneProgram();

    PlugProgram noneProgram;

private:
    void writeValues(JsonNode* object, const PlugProgram& record);
    void readValues(JsonNode* object, PlugProgram& record);

    int32_t compressionLevel = 9;
    std::atomic<bool> stateChanged{true};
    std::mutex chunkMutex;
    std::map<std::thread::id, std::vector<char>> chunks;
};
