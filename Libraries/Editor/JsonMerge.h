// Lays the numeric "value" fields of saved preference-like JSON over current
// ones, two levels deep (categories, then items); nothing is added or copied
// besides those numbers. Plain function on trees the caller owns; any thread.
#pragma once

struct JsonNode;

void jsonMergeObject(const JsonNode* source, JsonNode* destination);
