// Layouts of the TPM's measured-boot event log, in both of its formats.
//
// Events lie packed one after another, so any field may sit at any byte
// offset: read them byte-wise through the offsets below, never through a
// pointer to these structures' members. The structures exist to pin the
// offsets (and to let tests build logs); they need no firmware types, so
// the native fuzz build includes this header as well.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Event types.
constexpr uint32_t EV_NO_ACTION = 3;

// Hash algorithm ids of the digests.
constexpr uint16_t TPM_ALG_SHA1 = 0x0004;
constexpr uint16_t TPM_ALG_SHA256 = 0x000B;
constexpr uint16_t TPM_ALG_SHA384 = 0x000C;
constexpr uint16_t TPM_ALG_SHA512 = 0x000D;

constexpr uint32_t TCG_SHA1_DIGEST_SIZE = 20;

// A TCG 1.2 event; also the first event of a crypto-agile log.
struct __attribute__((packed)) TCG_PCR_EVENT {
	uint32_t PCRIndex;
	uint32_t EventType;
	uint8_t Digest[TCG_SHA1_DIGEST_SIZE];
	uint32_t EventSize;
	// uint8_t Event[EventSize];
};

static_assert(offsetof(TCG_PCR_EVENT, EventType) == 0x04, "EventType");
static_assert(offsetof(TCG_PCR_EVENT, Digest) == 0x08, "Digest");
static_assert(offsetof(TCG_PCR_EVENT, EventSize) == 0x1C, "EventSize");
static_assert(sizeof(TCG_PCR_EVENT) == 0x20, "TCG_PCR_EVENT header");

// The data of a crypto-agile log's first event: the algorithms that every
// later event carries a digest of, with their digest sizes.
constexpr char TCG_SPEC_ID_SIGNATURE[16] = "Spec ID Event03";  // NUL included

struct __attribute__((packed)) TCG_EfiSpecIdEventAlgorithmSize {
	uint16_t algorithmId;
	uint16_t digestSize;
};

struct __attribute__((packed)) TCG_EfiSpecIDEventStruct {
	uint8_t signature[16];
	uint32_t platformClass;
	uint8_t specVersionMinor;
	uint8_t specVersionMajor;
	uint8_t specErrata;
	uint8_t uintnSize;
	uint32_t numberOfAlgorithms;
	// TCG_EfiSpecIdEventAlgorithmSize digestSizes[numberOfAlgorithms];
	// then vendorInfoSize (uint8_t) and vendorInfo
};

static_assert(sizeof(TCG_EfiSpecIdEventAlgorithmSize) == 4, "digestSizes entry");
static_assert(offsetof(TCG_EfiSpecIDEventStruct, platformClass) == 0x10, "platformClass");
static_assert(offsetof(TCG_EfiSpecIDEventStruct, numberOfAlgorithms) == 0x18, "numberOfAlgorithms");
static_assert(sizeof(TCG_EfiSpecIDEventStruct) == 0x1C, "digestSizes follow");

// Offsets counted from the first event's start.
constexpr uint32_t SPEC_ID_SIGNATURE_OFFSET = sizeof(TCG_PCR_EVENT);
constexpr uint32_t SPEC_ID_ALGORITHM_COUNT_OFFSET =
	sizeof(TCG_PCR_EVENT) + offsetof(TCG_EfiSpecIDEventStruct, numberOfAlgorithms);
constexpr uint32_t SPEC_ID_DIGEST_SIZES_OFFSET =
	sizeof(TCG_PCR_EVENT) + sizeof(TCG_EfiSpecIDEventStruct);
static_assert(SPEC_ID_ALGORITHM_COUNT_OFFSET == 0x38 && SPEC_ID_DIGEST_SIZES_OFFSET == 0x3C,
	      "Spec ID event fields");

// Every later event of a crypto-agile log. Only its fixed head is a
// structure: `count` digests follow (each a uint16_t algorithm id, then
// the digest), then the uint32_t EventSize and the event data.
struct __attribute__((packed)) TCG_PCR_EVENT2 {
	uint32_t PCRIndex;
	uint32_t EventType;
	uint32_t count;  // of the digests that follow
};

static_assert(offsetof(TCG_PCR_EVENT2, count) == 0x08, "digest count");
static_assert(sizeof(TCG_PCR_EVENT2) == 0x0C, "digests follow");
