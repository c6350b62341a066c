// Reading and writing one view's object in the editor's view-state tree
// ({"TuningTable": {"scroll": 0.5, ...}, ...}). Pure helpers; any thread.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

struct JsonNode;

namespace zirade::viewstate {

// The number tree[object][key], or fallback when either is missing or not a number.
double number(const JsonNode* tree, const char* object, const char* key, double fallback);
// A true/false member (a number reads as true when not 0), or fallback.
bool flag(const JsonNode* tree, const char* object, const char* key, bool fallback);
// The whole numbers of the array tree[object][key]; empty when missing.
std::vector<int> intList(const JsonNode* tree, const char* object, const char* key);
bool has(const JsonNode* tree, const char* object);
// Replaces tree[object] by an object of these numbers; the returned object
// takes further members (null when tree is null).
JsonNode* write(JsonNode* tree, const char* object, std::initializer_list<std::pair<const char*, double>> numbers);
void addFlag(JsonNode* object, const char* key, bool value);
void addIntList(JsonNode* object, const char* key, const std::vector<int>& values);

} // namespace zirade::viewstate
