#include "xz_unpack.h"

#include <stddef.h>

namespace {

#define MSG_BUG "Bug in the XZ decompressor"
#define MSG_MEM "XZ decompressor ran out of memory"
#define MSG_FORMAT "Input is not in the XZ format (wrong magic bytes)"
#define MSG_OPTIONS "Input was encoded with settings that are not supported by this XZ decoder"
#define MSG_CORRUPT "XZ-compressed data is corrupt"

// The texts back to back, found by offset: a table of pointers would hold
// absolute addresses.
constexpr char kTexts[] = MSG_BUG "\0" MSG_MEM "\0" MSG_FORMAT "\0" MSG_OPTIONS "\0" MSG_CORRUPT;

constexpr uint8_t kBug = 0;
constexpr uint8_t kMem = kBug + sizeof(MSG_BUG);
constexpr uint8_t kFormat = kMem + sizeof(MSG_MEM);
constexpr uint8_t kOptions = kFormat + sizeof(MSG_FORMAT);
constexpr uint8_t kCorrupt = kOptions + sizeof(MSG_OPTIONS);
constexpr uint8_t kSuccess = 0xFF;
static_assert(kCorrupt + sizeof(MSG_CORRUPT) == sizeof(kTexts), "offsets match the texts");

// By result - 1, for XZ_STREAM_END (1) to XZ_BUF_ERROR (8).
constexpr uint8_t kByResult[8] = {
	kSuccess,  // XZ_STREAM_END
	kBug,      // XZ_UNSUPPORTED_CHECK
	kMem,      // XZ_MEM_ERROR
	kBug,      // XZ_MEMLIMIT_ERROR
	kFormat,   // XZ_FORMAT_ERROR
	kOptions,  // XZ_OPTIONS_ERROR
	kCorrupt,  // XZ_DATA_ERROR
	kCorrupt,  // XZ_BUF_ERROR
};

}  // namespace

extern "C" const char *xz_result_message(uint32_t result)
{
	const uint32_t row = result - 1;
	const uint8_t offset = row < sizeof(kByResult) ? kByResult[row] : kBug;
	return offset == kSuccess ? nullptr : &kTexts[offset];
}
