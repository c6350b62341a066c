// UTF-8 files and folders, small text helpers, number parsing and the
// Documents folder. Paths use '/'; a path that does not fit is refused.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

// Longest path (bytes, without its NUL) handed to the system.
constexpr std::size_t kMaxPathBytes = 4095;
constexpr std::size_t kMaxModeBytes = 63;

// Brand shown in alert captions: "BrontalAudio" until a plug-in sets its own.
std::string brandName();
void setBrandName(const std::string& name);

// Null for a null or over-long path or mode.
FILE* openFileUtf8(const char* path, const char* mode);
// openFileUtf8; on failure queues the "File Access Error" alert.
FILE* openFileWithAlert(const char* path, const char* mode);
// Opens a file stream; a null or over-long path sets failbit (which throws
// when the stream's exception mask asks for it).
void openStreamUtf8(std::fstream& stream, const char* path, std::ios_base::openmode mode);
void openInputStreamUtf8(std::ifstream& stream, const char* path);

// Makes sure the folder of a file path exists, creating missing parents.
// True when the folder still cannot be found or the path holds no '/';
// false when the folder is there.
bool ensureParentFolder(const char* path);
// Creates the folder and its missing parents; true when it exists afterwards.
bool createFolder(const char* path);
bool fileExists(const char* path);
// Copies every entry whose name does not begin with '.'; symbolic links are
// neither followed nor copied.
void copyFolder(const char* destination, const char* source);

bool endsWith(const char* text, const char* suffix);
void toUpperInPlace(char* text);

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
// Number of UTF-16 units the text needs (without a terminator).
std::size_t utf16Length(std::string_view text);

// "phi" (any case) gives the golden ratio; a 'k' is the decimal point and
// multiplies by 1000 ("1k5" is 1500); a ',' is a decimal comma. Locale
// independent; 0 when the text holds no number.
double parseNumber(const char* text);

// The user's Documents folder ending in '/', looked up once per process.
const std::string& getDocumentsFolder();
