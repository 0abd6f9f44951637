"""The UEFI road's scenarios: the boot image started as an EFI application
by real firmware, and the test kernel's reading of a handcrafted tree as
that road leaves it. Merged into SCENARIOS by scenarios.py; keys as there.

The firmware scenarios need "uefi": AAVMF32 and U-Boot, which the setup
script installs.
"""
import os

import initrd_file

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


# The processor-state record: both firmwares start EFI applications with the
# MMU of the entry mode on and leave it so across ExitBootServices; the mode
# at hand-over is the one the kernel is entered in.
def cpu_state(mode):
    return (["EFI stub: Entering in %s mode with MMU enabled" % mode.upper()],
            dict(cpu_state_readable="yes", cpu_state_entry_mode=mode, cpu_state_entry_mmu="on",
                 cpu_state_handoff_mode=mode, cpu_state_handoff_mmu="on",
                 cpu_state_control_kept="yes"))


def uefi_boot(report=(), mode="svc", **keys):
    entry_line, cpu_report = cpu_state(mode)
    return dict(needs=["image", "uefi"], timeout=90, console_expect=entry_line + STUB_LINES,
                expect=dict(r1=0xFFFFFFFF, tree_valid=True, mode=mode,
                            irq_fiq_masked=True if mode == "svc" else None,
                            dest_aligned=True,
                            report=dict(HANDED_OVER, **cpu_report, **dict(report))),
                **keys)


# No initial RAM disk offered, or none taken: "/chosen" names none.
NO_INITRD = dict(chosen_initrd_start="absent", chosen_initrd_end="absent")

# U-Boot's bootefi of an image in RAM offers no initial RAM disk.
def uboot_bootefi(machine, report=(), **kw):
    return uefi_boot(machine=machine, cpu="cortex-a15", memory="512", bios=UBOOT_BIOS,
                     report=dict(NO_INITRD, **dict(report)),
                     loader=[("{image}", UBOOT_IMAGE_AT)],
                     console=[("Hit any key to stop autoboot", "\n"),
                              ("=>", "bootefi 0x%x:{image_size} ${fdtcontroladdr}\n"
                               % UBOOT_IMAGE_AT)],
                     **kw)


# AAVMF32 offers -initrd through LoadFile2 on the initrd media path. The
# kernel finds the whole file in EfiLoaderData pages of its own, page
# aligned, below the limit of 512 MiB above the destination's 4 MiB
# boundary.
INITRD_FILE = "{bootrig}/initrd-random.bin"
INITRD_LOADED = dict(initrd_size=str(initrd_file.SIZE), initrd_page_aligned="yes",
                     initrd_below_limit="yes", initrd_in_loader_data="yes",
                     initrd_crc32="0x%08x" % initrd_file.initrd_crc32(),
                     initrd_outside_kernel="yes", initrd_outside_image="yes")
INITRD_LINE = "EFI stub: Loaded initrd from OMREK_EFI_INITRD_MEDIA_GUID device path"


def aavmf_initrd(memory, report=()):
    sc = uefi_boot(kernel="{image}", initrd=INITRD_FILE, report=dict(INITRD_LOADED, **dict(report)),
                   **dict(AAVMF, memory=memory))
    sc["console_expect"] = STUB_LINES[:2] + [INITRD_LINE] + STUB_LINES[2:]
    return sc


UEFI_SCENARIOS = {
    # AAVMF32 starts -kernel through fw_cfg, with -append as load options.
    "aavmf-kernel": uefi_boot(kernel="{image}", append="console=ttyAMA0",
                              report=dict(bootargs="console=ttyAMA0", **NO_INITRD), **AAVMF),
    # In 512 MiB the RAM ends below the limit; in 2 GiB the limit binds.
    "aavmf-initrd": aavmf_initrd("512", report=dict(initrd_limit_binds="no")),
    "aavmf-initrd-2g": aavmf_initrd("2048", report=dict(initrd_limit_binds="yes")),
    # "noinitrd" leaves the offered disk alone. The word takes effect only
    # once the load options are read as the command line: the scenario
    # needs "cmdline", which tests/qemu/CMakeLists.txt then switches on.
    "aavmf-noinitrd": dict(uefi_boot(kernel="{image}", initrd=INITRD_FILE, append="noinitrd",
                                     report=dict(bootargs="noinitrd", **NO_INITRD), **AAVMF),
                           needs=["image", "uefi", "cmdline"]),
    # AAVMF32 boots the removable-media path of a FAT drive.
    "aavmf-esp": uefi_boot(esp={"EFI/BOOT/BOOTARM.EFI": "{image}"}, **AAVMF),
    # U-Boot's bootefi on an image placed in RAM, in SVC mode.
    "uboot-bootefi": uboot_bootefi("virt"),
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


# The random seed table. AAVMF32 offers the random-number protocol only with
# a virtio RNG on PCI, U-Boot with one on virtio-mmio; without one neither
# installs a table. Its 32 fresh bytes change from boot to boot.
RNG_SEED = dict(rng_seed_table="yes", rng_seed_readable="yes", rng_seed_size="32",
                rng_seed_mem_type="9")

UEFI_SCENARIOS.update({
    "aavmf-rng": uefi_boot(kernel="{image}", extra=["-device", "virtio-rng-pci"],
                           report=RNG_SEED, differs=["rng_seed_fresh"], **AAVMF),
    "uboot-bootefi-rng": uboot_bootefi("virt", extra=["-device", "virtio-rng-device"],
                                       report=RNG_SEED, differs=["rng_seed_fresh"]),
})
for name in ("aavmf-kernel", "aavmf-esp", "uboot-bootefi"):
    UEFI_SCENARIOS[name]["expect"]["report"]["rng_seed_table"] = "no"

# An earlier boot stage's seed table (16 bytes 0xA0 .. 0xAF, installed by
# tests/seedapp before the image runs) is carried behind the fresh bytes.
# AAVMF32 runs both programs from the shell's startup.nsh, U-Boot from two
# bootefi commands.
SEED_APP_AT = VIRT_RAM + 0x3000000
SEED_APP_SIZE = 0x2000  # seed-app.efi is padded to this size
CARRIED = dict(RNG_SEED, rng_seed_size="48", rng_seed_carried="a0a1a2a3a4a5a6a7a8a9aaabacadaeaf")
STARTUP_NSH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "seedapp",
                           "startup.nsh")


def carried(sc, algorithms):
    sc["needs"] = sc["needs"] + ["seedapp"]
    rng = "seed-app: RNG algorithms %s" % algorithms if algorithms else "seed-app: no RNG protocol"
    sc["console_expect"] = [rng, "seed-app: earlier seed table installed"] + sc["console_expect"]
    return sc


UEFI_SCENARIOS.update({
    "aavmf-rng-carried": carried(uefi_boot(
        esp={"seed-app.efi": "{seedapp}", "omrek.efi": "{image}", "startup.nsh": STARTUP_NSH},
        extra=["-device", "virtio-rng-pci"], report=CARRIED, **AAVMF), "1, RAW yes"),
    "uboot-bootefi-rng-carried": carried(uefi_boot(
        machine="virt", cpu="cortex-a15", memory="512", bios=UBOOT_BIOS,
        loader=[("{image}", UBOOT_IMAGE_AT), ("{seedapp}", SEED_APP_AT)],
        extra=["-device", "virtio-rng-device"],
        console=[("Hit any key to stop autoboot", "\n"),
                 ("=>", "bootefi 0x%x:0x%x\n" % (SEED_APP_AT, SEED_APP_SIZE)),
                 ("seed-app: earlier seed table installed", ""),
                 ("=>", "bootefi 0x%x:{image_size} ${fdtcontroladdr}\n" % UBOOT_IMAGE_AT)],
        report=CARRIED), "1, RAW yes"),
    # Without a random-number protocol the earlier table stays as it was.
    "aavmf-norng-carried": carried(uefi_boot(
        esp={"seed-app.efi": "{seedapp}", "omrek.efi": "{image}", "startup.nsh": STARTUP_NSH},
        report=dict(RNG_SEED, rng_seed_size="16",
                    rng_seed_fresh="a0a1a2a3a4a5a6a7a8a9aaabacadaeaf", rng_seed_carried=None),
        **AAVMF), None),
})


# "dtb=" names a tree on the ESP. With a fresh variable store AAVMF32 finds
# no boot file on the drive and falls through to its shell, which runs
# startup.nsh: the image starts with "fs0:\omrek.efi dtb=..." as its load
# options. SecureBoot is 0 there, so the stub loads the file, and the kernel
# gets that tree (its marker) instead of the firmware's.
ESP_SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "esp")
ESP_TREE = "{bootrig}/esp-marked.dtb"
USING_FILES = "EFI stub: Using DTB from command line"


def dtb_esp(script):
    return {"omrek.efi": "{image}", "dt/test.dtb": ESP_TREE,
            "startup.nsh": os.path.join(ESP_SCRIPTS, script)}


# The shell's count before startup.nsh is skipped by any key but ESC.
SKIP_COUNT = [("any other key to continue", "\r")]

UEFI_SCENARIOS["aavmf-dtb-esp"] = uefi_boot(
    esp=dtb_esp("startup-dtb.nsh"), console=SKIP_COUNT,
    report=dict(NO_INITRD, chosen_test_marker="from-esp"), **AAVMF)
UEFI_SCENARIOS["aavmf-dtb-esp"]["console_expect"] = [
    USING_FILES if line == STUB_LINES[1] else line
    for line in UEFI_SCENARIOS["aavmf-dtb-esp"]["console_expect"]]

# A name that cannot be loaded stops the boot: the stub returns to the
# shell, whose prompt comes back, and the kernel never starts. A directory
# is refused before its Read, which on AAVMF32 takes a data abort when the
# entries land at an unaligned offset.
def dtb_esp_refused(script, error):
    return dict(needs=["image", "uefi"], timeout=90, esp=dtb_esp(script), console=SKIP_COUNT,
                console_expect=["EFI stub: Booting Omrek Kernel...", error,
                                "EFI stub: ERROR: Failed to load device tree!"],
                refused="FS0:\\>", **AAVMF)


UEFI_SCENARIOS["aavmf-dtb-esp-missing"] = dtb_esp_refused(
    "startup-dtb-missing.nsh", "EFI stub: ERROR: Failed to open file: dt\\missing.dtb")
UEFI_SCENARIOS["aavmf-dtb-esp-directory"] = dtb_esp_refused(
    "startup-dtb-directory.nsh", "EFI stub: ERROR: Failed to read file")

# Without "dtb=" the kernel gets the firmware's tree.
for name in ("aavmf-kernel", "aavmf-esp"):
    UEFI_SCENARIOS[name]["expect"]["report"]["chosen_test_marker"] = "absent"
