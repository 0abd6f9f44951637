// Device paths in the fake firmware: the byte form of the paths that tests
// put on handles, and the node-wise prefix match behind LocateDevicePath.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "proto/efi_device_path.h"

namespace fakefw {

// A vendor media node with the GUID, then the end node.
std::vector<uint8_t> vendor_media_path(const EFI_GUID &guid);

// The bytes of the path at p up to and including its end node; empty when
// the path is malformed (a node shorter than its header, or no end node
// within 64 nodes).
std::vector<uint8_t> path_bytes(const void *p);

// When the handle's path, without its end node, matches the first nodes of
// path node for node: the bytes it covers. Else nothing.
std::optional<size_t> path_prefix(const void *handle_path, const void *path);

}  // namespace fakefw
