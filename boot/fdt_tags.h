// A check of a tree's structure block that libfdt's walks rely on.
#pragma once

// Whether the structure block's tags, followed from the root, each lead
// to a later one until the walk ends. libfdt takes a property whose length
// wraps the offset back to itself for a tag that is its own successor, and
// every walk over it (fdt_getprop, fdt_next_node, fdt_subnode_offset,
// fdt_open_into) loops forever; all of them follow this one chain. Call
// after fdt_check_header has accepted the header. Uses no writable data.
bool fdt_tags_advance(const void *fdt);
