#include "runtime_inputs.h"

#include "config_table.h"
#include "proto/efi_properties_table.h"
#include "stub_settings.h"

void read_runtime_properties()
{
	const auto *props =
		static_cast<const EFI_PROPERTIES_TABLE *>(fw_find_table(EFI_PROPERTIES_TABLE_GUID));
	// The bit lies in the attribute's low word.
	constexpr auto nx_pe_data = static_cast<uint32_t>(
		EFI_PROPERTIES_RUNTIME_MEMORY_PROTECTION_NON_EXECUTABLE_PE_DATA);
	rt_identity_map =
		props != nullptr &&
		(static_cast<uint32_t>(props->MemoryProtectionAttribute) & nx_pe_data) != 0;

	const auto *rt = static_cast<const EFI_RT_PROPERTIES_TABLE *>(
		fw_find_table(EFI_RT_PROPERTIES_TABLE_GUID));
	// Without the table every runtime service counts as supported.
	const uint32_t supported = rt != nullptr
					   ? rt->RuntimeServicesSupported & EFI_RT_SUPPORTED_ALL
					   : EFI_RT_SUPPORTED_ALL;
	if ((supported & EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP) == 0)
		stub_options.opt_novamap = 1;
}
