"""The UEFI road's scenarios: the boot image started as an EFI application
by real firmware, and the test kernel's reading of a handcrafted tree as
that road leaves it. Merged into SCENARIOS by scenarios.py; keys as there.

The firmware scenarios need "uefi": AAVMF32 and U-Boot, which the setup
script installs.
"""

VIRT_RAM = 0x40000000
AAVMF = dict(machine="virt", cpu="cortex-a15", memory="512", firmware="aavmf")
UBOOT_BIOS = "/usr/lib/u-boot/qemu_arm/u-boot.bin"
UBOOT_IMAGE_AT = VIRT_RAM + 0x1000000

# What every UEFI boot leaves, whatever the firmware: the stub's three
# messages, then a kernel entered at a 2 MiB boundary + 0x8000 with r0 = 0,
# r1 = ~0, the new tree in r2 (valid, its "/chosen" naming a real system
# table and the final memory map, no memory reservations) and everything it
# must keep clear of its own region.
STUB_LINES = ["EFI stub: Booting Omrek Kernel...",
              "EFI stub: Using DTB from configuration table",
              "EFI stub: Exiting boot services...",
              "OMREK-TK begin"]
HANDED_OVER = dict(dt_walk="ok", systab_signature_ok="yes", chosen_mmap_placeholders="none",
                   mmap_readable="yes", dt_mem_rsv="0", entry_mem_type="2", tree_mem_type="2",
                   tree_outside_kernel="yes", mmap_outside_kernel="yes",
                   tables_outside_kernel="yes",
                   # Nor inside the image (EfiLoaderCode), which holds the
                   # decompressor's stack and heap.
                   tree_outside_image="yes", mmap_outside_image="yes",
                   tables_outside_image="yes", kernel_outside_image="yes",
                   image_in_map="yes")

# With a software TPM (swtpm, as a TIS device on the system bus) both
# firmwares keep a crypto-agile log of four banks: SHA-1, SHA-256, SHA-384
# and SHA-512, of 20 events by the time the stub runs. The copy the kernel
# finds starts with the Spec ID event, and its events end exactly at its
# stated size.
TPM_LOG = dict(event_log_format="2", event_log_in_ram="yes", event_log_first="spec_id",
               event_log_banks="0x0004,0x000b,0x000c,0x000d", event_log_events="20",
               event_log_walk="exact")


def uefi_boot(report=(), mode="svc", **keys):
    return dict(needs=["image", "uefi"], timeout=90, console_expect=STUB_LINES,
                expect=dict(r1=0xFFFFFFFF, tree_valid=True, mode=mode,
                            irq_fiq_masked=True if mode == "svc" else None,
                            dest_aligned=True, report=dict(HANDED_OVER, **dict(report))),
                **keys)


def uboot_bootefi(machine, **kw):
    return uefi_boot(machine=machine, cpu="cortex-a15", memory="512", bios=UBOOT_BIOS,
                     loader=[("{image}", UBOOT_IMAGE_AT)],
                     console=[("Hit any key to stop autoboot", "\n"),
                              ("=>", "bootefi 0x%x:{image_size} ${fdtcontroladdr}\n"
                               % UBOOT_IMAGE_AT)],
                     **kw)


UEFI_SCENARIOS = {
    # AAVMF32 starts -kernel through fw_cfg, with -append as load options.
    "aavmf-kernel": uefi_boot(kernel="{image}", append="console=ttyAMA0",
                              report=dict(bootargs="console=ttyAMA0"), **AAVMF),
    # AAVMF32 boots the removable-media path of a FAT drive.
    "aavmf-esp": uefi_boot(esp={"EFI/BOOT/BOOTARM.EFI": "{image}"}, **AAVMF),
    # AAVMF32 with a software TPM: the stub copies its crypto-agile log.
    "aavmf-tpm": uefi_boot(kernel="{image}", tpm=True, report=TPM_LOG, **AAVMF),
    # U-Boot's bootefi on an image placed in RAM, in SVC mode.
    "uboot-bootefi": uboot_bootefi("virt"),
    # U-Boot offers the TCG2 protocol as well, with no tpm2 command typed.
    "uboot-bootefi-tpm": uboot_bootefi("virt", tpm=True, report=TPM_LOG),
    # With virtualization=on U-Boot starts EFI applications in HYP mode with
    # HYP mode's MMU on: the kernel is entered in HYP mode, MMU and data
    # cache off, on the hypervisor call issued in HYP mode.
    "uboot-bootefi-hyp": uboot_bootefi("virt,virtualization=on", mode="hyp",
                                       report=dict(spsr_hyp_mode="hyp")),
}


# The test kernel's reading of "/chosen", on the boot-loader road (which
# passes r2 through): the rig enters the image 32 MiB up with r2 at a
# handcrafted tree, and fake_systab.py's data lies at 0x4D000000.
RIG_TREE = 0x4E000000


def chosen_rig(tree, report, extra_loader=()):
    return dict(
        needs=["bootrig"], machine="virt", cpu="cortex-a15", memory="512",
        loader=[("{bootrig}/omrek-test.img", VIRT_RAM + 0x2000000),
                ("{bootrig}/%s.dtb" % tree, RIG_TREE)] + list(extra_loader),
        extra=["-device", "loader,file={bootrig}/rig-32m.bin,addr=0x4f000000,cpu-num=0,"
               "force-raw=on"],
        expect=dict(r1=0xFFFFFFFF, r2=RIG_TREE, tree_valid=True, mode="svc",
                    entry=VIRT_RAM + 0x8000, report=report))


UEFI_SCENARIOS.update({
    "chosen-uefi": chosen_rig(
        "chosen-uefi",
        dict(dt_walk="ok", bootargs="console=ttyAMA0\\x20x\\x5cy", bootargs_len="20",
             bootargs_nul="yes",
             chosen_initrd_start="0x0000000048000000", chosen_initrd_end="0x0000000048100000",
             chosen_uefi_system_table="0x000000004d000000",
             chosen_uefi_mmap_start="0x000000004d000400", chosen_uefi_mmap_size="0x00000090",
             chosen_uefi_mmap_desc_size="0x00000030", chosen_uefi_mmap_desc_ver="0x00000001",
             chosen_mmap_placeholders="none", dt_mem_rsv="1", ram_banks="1",
             tree_outside_kernel="yes", initrd_outside_kernel="yes",
             mmap_readable="yes", mmap_descriptors="3", entry_mem_type="2", tree_mem_type="2",
             mmap_outside_kernel="yes", systab_signature_ok="yes", config_tables="2",
             config_tables_addr="0x2d000100", config_tables_phys="0x4d000100",
             config_table_0="11111111-2222-3333-4455-66778899aabb",
             config_table_0_addr="0x4d000200",
             config_table_1="b1b621d5-f19c-41a5-830b-d9152c69aae0",
             config_table_1_addr="0x40100000", tables_outside_kernel="no"),
        extra_loader=[("{bootrig}/fake-systab.bin", 0x4D000000)]),
    # Placeholders still in place, an initrd inside the kernel's region and a
    # system table beyond RAM (reported, never read).
    "chosen-placeholders": chosen_rig(
        "chosen-placeholders",
        dict(dt_walk="ok", bootargs="absent", chosen_uefi_mmap_start="0xffffffffffffffff",
             chosen_mmap_placeholders="some", dt_mem_rsv="0", ram_banks="1",
             initrd_outside_kernel="no", systab_signature_ok="no", mmap_readable=None)),
})
