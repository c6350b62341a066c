// One file name made from a scale, preset or file name, so that no name can
// reach outside the folder it is written into.
// Threading: pure functions, any thread.
#pragma once

#include <string>

// '/' and control characters become '_'; "", "." and ".." give the fallback;
// at most 255 bytes, cut at a UTF-8 character boundary.
std::string safeFileName(const std::string& name, const char* fallback = "item");
// The n-th name of a clash: "name.ext" -> "name (n).ext", "name" -> "name (n)",
// still at most 255 bytes and safe.
std::string numberedFileName(const std::string& name, int n, const char* fallback = "item");
