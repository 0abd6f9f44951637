// The runtime map's inputs that the firmware's property tables decide.
#pragma once

// rt_identity_map from EFI_PROPERTIES_TABLE; opt_novamap set when
// EFI_RT_PROPERTIES_TABLE says SetVirtualAddressMap is not supported.
void read_runtime_properties();
