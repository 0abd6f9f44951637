/*
 * Finds the PCI host bridge's configuration space in the device tree and scans it for functions,
 * collecting their command registers. The tree is walked twice, once to pick the node and once to
 * read its properties. The scan then goes through the buses the space covers, and its counters and
 * text buffers become the report lines at the end.
 */
#include "pci_report.h"

#include "fdt_walk.h"
#include "report.h"
#include "text_buf.h"

namespace {

// Enhanced configuration access: 1 MiB per bus, 32 KiB per device, 4 KiB
// per function.
constexpr uint32_t ECAM_BUS_SHIFT = 20;
constexpr uint32_t ECAM_DEVICE_SHIFT = 15;
constexpr uint32_t ECAM_FUNCTION_SHIFT = 12;
constexpr uint32_t DEVICES = 32;
constexpr uint32_t FUNCTIONS = 8;
constexpr uint32_t MAX_BUS = 255;

constexpr uint32_t CFG_VENDOR = 0x00;
constexpr uint32_t CFG_COMMAND = 0x04;
constexpr uint32_t CFG_CLASS = 0x0A;
constexpr uint32_t CFG_HEADER_TYPE = 0x0E;
constexpr uint16_t NO_FUNCTION = 0xFFFF;
constexpr uint16_t CLASS_P2P_BRIDGE = 0x0604;
constexpr uint16_t COMMAND_BUS_MASTER = 0x0004;
constexpr uint8_t HEADER_MULTI_FUNCTION = 0x80;

// One string of a "compatible" list equals s.
bool list_has(bytes v, uint32_t len, const char *s)
{
	uint32_t start = 0;
	while (start < len) {
		uint32_t i = 0;
		while (s[i] != '\0' && start + i < len &&
		       v[start + i] == static_cast<uint8_t>(s[i])) {
			i++;
		}
		// The terminating NUL must lie inside the list, so neither a longer string that merely
		// begins with s nor an unterminated last one matches.
		if (s[i] == '\0' && start + i < len && v[start + i] == '\0') {
			return true;
		}
		// Skips the rest of this string, then its NUL, to reach the next one.
		while (start < len && v[start] != '\0') {
			start++;
		}
		start++;
	}
	return false;
}

// base is the address of first_bus, not of bus 0; last_bus is included in the range.
struct ecam_space {
	uint64_t base;
	uint32_t first_bus;
	uint32_t last_bus;
};

// The host bridge's space; false when the tree names none that is usable.
bool find_ecam(uint32_t addr, const tree_header &h, ecam_space *e)
{
	uint32_t addr_cells;
	uint32_t size_cells;
	fdt_root_cells(addr, h, &addr_cells, &size_cells);
	// 0 stands for "not found yet", so the first matching node is kept.
	uint32_t node = 0;
	fdt_walk w;
	fdt_prop p;
	fdt_walk_start(&w, addr, h);
	while (fdt_walk_next(&w, &p)) {
		if (node == 0 && p.depth == 2 && fdt_prop_is(w, p, "compatible") &&
		    list_has(w.tree + p.value, p.len, "pci-host-ecam-generic")) {
			node = p.node_name;
		}
	}
	if (node == 0) {
		return false;
	}
	bool have_reg = false;
	uint64_t size = 0;
	e->first_bus = 0;
	e->last_bus = MAX_BUS;
	// A second walk is needed because "reg" or "bus-range" may come before "compatible" in the
	// node.
	fdt_walk_start(&w, addr, h);
	while (fdt_walk_next(&w, &p)) {
		// The name's offset identifies the node, since each node has its own name in the
		// structure.
		if (p.depth != 2 || p.node_name != node) {
			continue;
		}
		// The length is checked first, so that both the address and the size cells lie inside the
		// value.
		if (fdt_prop_is(w, p, "reg") && p.len >= (addr_cells + size_cells) * 4) {
			have_reg = read_cells(w.tree + p.value, addr_cells, &e->base) &&
				   read_cells(w.tree + p.value + addr_cells * 4, size_cells, &size);
		} else if (fdt_prop_is(w, p, "bus-range") && p.len == 8) {
			e->first_bus = read_be32(w.tree + p.value);
			e->last_bus = read_be32(w.tree + p.value + 4);
		}
	}
	// A space smaller than 1 MiB holds no complete bus. The order of the buses is checked here, so
	// the subtraction below cannot wrap.
	if (!have_reg || size >> ECAM_BUS_SHIFT == 0 || e->first_bus > e->last_bus ||
	    e->last_bus > MAX_BUS) {
		return false;
	}
	// The space may cover fewer buses than the range names.
	const uint64_t buses = size >> ECAM_BUS_SHIFT;
	// With buses 0 to 255 but a size of 16 MiB, only 16 buses fit and last_bus becomes 15.
	if (e->last_bus - e->first_bus >= buses) {
		e->last_bus = e->first_bus + static_cast<uint32_t>(buses) - 1;
	}
	return true;
}

uint16_t cfg16(uint32_t at)
{
	// Volatile, because this is a device access that must be made as written.
	return *reinterpret_cast<volatile const uint16_t *>(at);
}
uint8_t cfg8(uint32_t at)
{
	return *reinterpret_cast<volatile const uint8_t *>(at);
}

void add_command(text_buf *t, uint16_t command)
{
	// The comma goes before each value but the first, so the list has none at its end.
	if (t->used != 0) {
		t->put(',');
	}
	t->put("0x");
	t->put_hex(command, 4);
}

}  // namespace

void report_pci(uint32_t addr, const tree_header &h)
{
	ecam_space e;
	if (!find_ecam(addr, h, &e)) {
		report_text("pci_ecam", "none");
		return;
	}
	// A base above 4 GiB cannot be reached through a 32-bit pointer, so it is reported without a
	// scan.
	if (e.base >> 32 != 0) {
		report_text("pci_ecam", "high");
		return;
	}
	const uint32_t base = static_cast<uint32_t>(e.base);
	report_hex("pci_ecam", base);

	uint32_t functions = 0;
	uint32_t bridges = 0;
	uint32_t mastering = 0;
	text_buf bridge_commands;
	text_buf endpoint_commands;
	for (uint32_t bus = e.first_bus; bus <= e.last_bus; bus++) {
		for (uint32_t dev = 0; dev < DEVICES; dev++) {
			for (uint32_t fn = 0; fn < FUNCTIONS; fn++) {
				// Bus first_bus + 1, device 2, function 3 lies at base + 0x100000 + 0x10000 +
				// 0x3000 = base + 0x113000.
				const uint32_t cfg =
					base + ((bus - e.first_bus) << ECAM_BUS_SHIFT) +
					(dev << ECAM_DEVICE_SHIFT) + (fn << ECAM_FUNCTION_SHIFT);
				if (cfg16(cfg + CFG_VENDOR) == NO_FUNCTION) {
					// A device must have function 0, so its absence ends the device; later
					// functions may have gaps, so those are only skipped.
					if (fn == 0) {
						break;
					}
					continue;
				}
				functions++;
				const uint16_t command = cfg16(cfg + CFG_COMMAND);
				if (cfg16(cfg + CFG_CLASS) == CLASS_P2P_BRIDGE) {
					bridges++;
					mastering += (command & COMMAND_BUS_MASTER) != 0 ? 1 : 0;
					add_command(&bridge_commands, command);
				} else if (bus != 0) {
					// Functions on bus 0 that are not bridges are counted but not listed here.
					add_command(&endpoint_commands, command);
				}
				// Without the multi-function bit the other seven functions are not probed, as a
				// single-function device may answer for them too.
				if (fn == 0 &&
				    (cfg8(cfg + CFG_HEADER_TYPE) & HEADER_MULTI_FUNCTION) == 0) {
					break;
				}
			}
		}
	}
	report_dec("pci_functions", functions);
	report_dec("pci_bridges", bridges);
	report_text("pci_bridge_commands", bridges == 0 ? "none" : bridge_commands.text);
	// Zero is tested first, so a machine without bridges gives "none" and not "all".
	report_text("pci_bridge_bus_master", mastering == 0         ? "none"
					     : mastering == bridges ? "all"
								    : "some");
	report_text("pci_endpoint_commands",
		    endpoint_commands.used == 0 ? "none" : endpoint_commands.text);
}
