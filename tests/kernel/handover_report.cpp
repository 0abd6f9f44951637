/*
 * Checks the tree at r2 once and passes the same header on to the reports. The chosen values and
 * the RAM banks are gathered first, because the UEFI and initrd reports take them as input.
 */
#include "handover_report.h"

#include "check_words.h"
#include "chosen_report.h"
#include "esp_tree_report.h"
#include "initrd_report.h"
#include "pci_report.h"
#include "ram_banks.h"
#include "report.h"
#include "tree_check.h"
#include "uefi_report.h"

void report_handover(const entry_state *st)
{
	tree_header h;
	if (tree_check(st->r2, &h) != nullptr) {
		return;
	}
	chosen_info chosen;
	report_chosen(st->r2, h, &chosen);
	report_test_marker(st->r2, h);
	report_check_words(st->r2, h);
	ram_banks ram;
	read_ram_banks(st->r2, h, &ram);
	report_dec("ram_banks", ram.count);
	report_uefi(st->entry, st->r2, h.totalsize, chosen, ram);
	report_initrd(st->entry, chosen, ram);
	report_pci(st->r2, h);
}
