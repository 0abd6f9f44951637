// The command line from the load options, and the scan of its option words.

#include "cmdline.h"

#include "cmdline_utf16.h"
#include "gfx.h"
#include "log.h"
#include "omrek_string.h"
#include "opt_words.h"
#include "proto/efi_boot_services.h"
#include "stub_settings.h"

namespace {

constexpr uint32_t SCAN_MAX = CMDLINE_LIMIT - 1;  // bytes of the command line scanned
constexpr uint32_t EFIFB_PREFIX_LEN = 6;

// The words the scan compares, in one object so that one address reaches
// them all.
struct option_words {
	char nokaslr[8];
	char quiet[6];
	char noinitrd[9];
	char efi[4];
	char video[6];
	char efifb[EFIFB_PREFIX_LEN + 1];
	char novamap[8];
	char no_disable_early_pci_dma[25];
	char debug[6];
};

constexpr option_words WORDS = {"nokaslr", "quiet",  "noinitrd", "efi",
				"video",   "efifb:", "novamap",  "no_disable_early_pci_dma",
				"debug"};
// The list item "disable_early_pci_dma" is the tail of its negation.
constexpr uint32_t NO_PREFIX_LEN = 3;

bool is(const char *param, const char *word)
{
	return LIB_NAME(strcmp)(param, word) == 0;
}

// One argument of the scan; ctx is the settings it writes. Out of line:
// inlined into the scan it costs more bytes than the call.
__attribute__((noinline)) void apply_option(const char *param, const char *value, void *ctx)
{
	const option_words &w = WORDS;
	stub_option_set &o = *static_cast<stub_option_set *>(ctx);
	if (is(param, w.nokaslr)) {
		o.opt_nokaslr = 1;
	} else if (is(param, w.quiet)) {
		o.opt_log_level = VERBOSITY_QUIET;
	} else if (is(param, w.noinitrd)) {
		o.opt_noinitrd = 1;
	} else if (value == nullptr) {
		return;  // "efi" and "video" need a value
	} else if (is(param, w.efi)) {
		// The items take effect in this order whatever their order in the
		// list, so within one list "no_disable_early_pci_dma" wins.
		o.opt_novamap = list_has_word(value, w.novamap);
		o.opt_efi_cleared = 0;
		if (list_has_word(value, w.no_disable_early_pci_dma + NO_PREFIX_LEN))
			o.opt_pci_dma_off = 1;
		if (list_has_word(value, w.no_disable_early_pci_dma))
			o.opt_pci_dma_off = 0;
		if (list_has_word(value, w.debug))
			o.opt_log_level = VERBOSITY_DEBUG;
	} else if (is(param, w.video) && LIB_NAME(strncmp)(value, w.efifb, EFIFB_PREFIX_LEN) == 0) {
		gfx_parse_opts(value + EFIFB_PREFIX_LEN);
	}
}

}  // namespace

char *cmdline_from_load_options(EFI_LOADED_IMAGE_PROTOCOL *image, uint32_t *size)
{
	const auto *units = static_cast<const char16_t *>(image->LoadOptions);
	const uint32_t count = units == nullptr ? 0 : image->LoadOptionsSize / sizeof(CHAR16);
	bool cut;
	const uint32_t len = cmdline_utf8_length(units, count, &cut);
	if (cut)
		log_printf(LVL_MARK LVL_ERROR
			   "ERROR: Command line is too long: truncated to %d bytes\n",
			   static_cast<int>(len));

	void *block = nullptr;
	if (fw_systab->BootServices->AllocatePool(EfiLoaderData, len + 1, &block) != EFI_SUCCESS)
		return nullptr;
	*size = cmdline_fill(static_cast<char *>(block), len, units);
	return static_cast<char *>(block);
}

EFI_STATUS scan_options(const char *cmdline)
{
	if (cmdline == nullptr)
		return EFI_SUCCESS;
	// Arguments are split in place: the caller's text stays as it is.
	const uint32_t n = LIB_NAME(strnlen)(cmdline, SCAN_MAX);
	void *buf = nullptr;
	const EFI_STATUS status = fw_systab->BootServices->AllocatePool(EfiLoaderData, n + 1, &buf);
	if (status != EFI_SUCCESS)
		return status;
	char *copy = static_cast<char *>(buf);
	LIB_NAME(memcpy)(copy, cmdline, n);
	copy[n] = '\0';
	scan_arguments(copy, apply_option, &stub_options);
	(void)fw_systab->BootServices->FreePool(copy);  // a refused release loses only the copy
	return EFI_SUCCESS;
}

void load_options_hook(const CHAR16 **options, uint32_t *size)
{
	(void)options;
	(void)size;
}

bool opt_flag_unset()
{
	return stub_options.opt_efi_cleared == 0;
}
