"""The UEFI road's scenarios: the boot image started as an EFI application
by real firmware, and the test kernel's reading of a handcrafted tree as
that road leaves it. Merged into SCENARIOS by scenarios.py; keys as there.

The firmware scenarios need "uefi": AAVMF32 and U-Boot, which the setup
script installs.
"""
import os
import zlib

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

# With a software TPM (swtpm, as a TIS device on the system bus) both
# firmwares keep a crypto-agile log of four banks: SHA-1, SHA-256, SHA-384
# and SHA-512, of 20 events by the time the stub runs. The copy the kernel
# finds starts with the Spec ID event, and its events end exactly at its
# stated size.
TPM_LOG = dict(event_log_format="2", event_log_in_ram="yes", event_log_first="spec_id",
               event_log_banks="0x0004,0x000b,0x000c,0x000d", event_log_events="20",
               event_log_walk="exact")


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
    # "noinitrd" leaves the offered disk alone.
    "aavmf-noinitrd": uefi_boot(kernel="{image}", initrd=INITRD_FILE, append="noinitrd",
                                report=dict(bootargs="noinitrd\\x20initrd=initrd", **NO_INITRD),
                                **AAVMF),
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

# The command line as the kernel's "bootargs". QEMU also writes -append
# into the firmware's own tree, and U-Boot its bootargs variable into its
# tree, so each scenario makes the stub's line differ from theirs: AAVMF32
# adds " initrd=initrd" to the load options when -initrd is given, and a
# line of 1024 bytes or more is cut.
BLANKS = " \t\n\v\f\r"
REPORT_TEXT_MAX = 167  # the test kernel cuts longer report values


def stub_line(options):
    """The command line the stub makes of ASCII load options: cut before the
    last blank outside double quotes once the text reaches 1024 bytes."""
    if len(options) < 1024:
        return options
    quoted, safe = False, 0
    for i, c in enumerate(options[:1024]):
        if c == '"':
            quoted = not quoted
        elif not quoted and c in BLANKS:
            safe = i
    return options[:safe]


def bootargs_report(line):
    """The test kernel's report lines of a "bootargs" property holding line."""
    data = line.encode()
    shown = "".join(c if "!" <= c <= "~" and c != "\\" else "\\x%02x" % ord(c) for c in line)
    return dict(bootargs=shown[:REPORT_TEXT_MAX],
                bootargs_len=str(len(data) + 1), bootargs_nul="yes",
                bootargs_crc32="0x%08x" % zlib.crc32(data))


def cut_message(line):
    return "EFI stub: ERROR: Command line is too long: truncated to %d bytes" % len(line)


def long_line(head):
    """About 1500 bytes: head, words, and a quoted value with blanks across
    byte 1023, so that the cut lands before that value."""
    words = [head]
    while len(" ".join(words)) < 990:
        words.append("w%03d" % len(words))
    words.append('x="' + " ".join("q%02d" % i for i in range(20)) + '"')
    while len(" ".join(words)) < 1500:
        words.append("w%03d" % len(words))
    text = " ".join(words)
    assert text.index('x="') < 1023 < text.index('"', text.index('x="') + 3)
    return text


DEBUG_LINE = "EFI stub: DEBUG: image addr == 0x"
CMDLINE_WORDS = 'console=ttyAMA0 x="a b" "c d" efi=debug'
CMDLINE_LONG = long_line("console=ttyAMA0 efi=debug")
# U-Boot's console takes a line of at most a few hundred bytes: the
# variable is built in steps of at most 30 words.
_long_words = CMDLINE_LONG.split(" ")
_setenv_steps = ["setenv bootargs '%s'" % " ".join(_long_words[:30])] + [
    "setenv bootargs \"${bootargs}\"' %s'" % " ".join(_long_words[i:i + 30])
    for i in range(30, len(_long_words), 30)]


def with_console(sc, before_booting=(), after_booting=(), quiet=False):
    """The scenario with lines expected around "Booting Omrek Kernel...":
    what the entry shows before reading the options stays; with quiet, no
    line of the stub follows it."""
    lines = sc["console_expect"]
    at = lines.index(STUB_LINES[0])
    if quiet:
        sc["console_expect"] = lines[:at] + list(before_booting) + ["OMREK-TK begin"]
    else:
        sc["console_expect"] = (lines[:at] + list(before_booting) + [lines[at]] +
                                list(after_booting) + lines[at + 1:])
    return sc


def uboot_bootargs(steps, **kw):
    return uefi_boot(machine="virt", cpu="cortex-a15", memory="512", bios=UBOOT_BIOS,
                     loader=[("{image}", UBOOT_IMAGE_AT)],
                     console=[("Hit any key to stop autoboot", "\n")] +
                             [("=>", step + "\n") for step in steps] +
                             [("=>", "bootefi 0x%x:{image_size} ${fdtcontroladdr}\n"
                               % UBOOT_IMAGE_AT)],
                     **kw)


UEFI_SCENARIOS.update({
    # Quotes and several words arrive as typed, with AAVMF32's initrd
    # word; "efi=debug" shows the debug lines.
    "aavmf-cmdline": with_console(uefi_boot(
        kernel="{image}", append=CMDLINE_WORDS, initrd="{testkernel}",
        report=bootargs_report(CMDLINE_WORDS + " initrd=initrd"), **AAVMF),
        after_booting=[DEBUG_LINE]),
    # "quiet" leaves only errors, and the kernel still boots.
    "aavmf-quiet": dict(with_console(uefi_boot(
        kernel="{image}", append="quiet", initrd="{testkernel}",
        report=bootargs_report("quiet initrd=initrd"), **AAVMF), quiet=True),
        console_absent=["EFI stub: Booting Omrek Kernel", "EFI stub: Exiting boot services"]),
    # A 1500-byte line is cut at its last blank outside quotes below 1024,
    # with the message before the options take effect.
    "aavmf-cmdline-cut": with_console(uefi_boot(
        kernel="{image}", append=CMDLINE_LONG, report=bootargs_report(stub_line(CMDLINE_LONG)),
        **AAVMF), before_booting=[cut_message(stub_line(CMDLINE_LONG))],
        after_booting=[DEBUG_LINE]),
    # U-Boot hands its bootargs variable over as the load options.
    "uboot-bootargs": with_console(uboot_bootargs(
        _setenv_steps, report=bootargs_report(stub_line(CMDLINE_LONG))),
        before_booting=[cut_message(stub_line(CMDLINE_LONG))], after_booting=[DEBUG_LINE]),
})

# PCI bus mastering: two PCIe root ports, each with a virtio device behind
# it; the test kernel reads every bridge's command register through the
# configuration space. QEMU puts that space below 4 GiB when it loads
# firmware for a 32-bit processor; highmem=off keeps it there regardless.
# Both firmwares leave Bus Master Enable set on the ports (command 0x0007).
# With "efi=disable_early_pci_dma" AAVMF32's ports lose it and keep every
# other bit, and the disconnected virtio RNG (0x0006 before) is left with
# command 0x0000. U-Boot offers no PCI I/O protocol: there the option
# finds no handle and changes nothing.
PCI_MACHINE = dict(AAVMF, machine="virt,highmem=off")
PCI_DEVICES = ["-device", "pcie-root-port,id=port1,bus=pcie.0,chassis=1,addr=0x1",
               "-device", "virtio-rng-pci,bus=port1",
               "-device", "pcie-root-port,id=port2,bus=pcie.0,chassis=2,addr=0x2",
               "-device", "virtio-balloon-pci,bus=port2"]
PCI_FOUND = dict(pci_ecam="0x3f000000", pci_functions="5", pci_bridges="2")
PCI_LEFT_ON = dict(PCI_FOUND, pci_bridge_commands="0x0007,0x0007", pci_bridge_bus_master="all")
PCI_DMA_OFF = "efi=disable_early_pci_dma"

UEFI_SCENARIOS.update({
    "aavmf-pci": uefi_boot(kernel="{image}", extra=PCI_DEVICES,
                           report=dict(PCI_LEFT_ON, pci_endpoint_commands="0x0006,0x0000"),
                           **PCI_MACHINE),
    "aavmf-pci-dma-off": uefi_boot(kernel="{image}", append=PCI_DMA_OFF, extra=PCI_DEVICES,
                                   report=dict(PCI_FOUND,
                                               pci_bridge_commands="0x0003,0x0003",
                                               pci_bridge_bus_master="none",
                                               pci_endpoint_commands="0x0000,0x0000"),
                                   **PCI_MACHINE),
    "uboot-bootefi-pci-dma-off": uefi_boot(
        machine="virt,highmem=off", cpu="cortex-a15", memory="512", bios=UBOOT_BIOS,
        loader=[("{image}", UBOOT_IMAGE_AT)], extra=PCI_DEVICES,
        console=[("Hit any key to stop autoboot", "\n"),
                 ("=>", "setenv bootargs %s\n" % PCI_DMA_OFF),
                 ("=>", "bootefi 0x%x:{image_size} ${fdtcontroladdr}\n" % UBOOT_IMAGE_AT)],
        report=dict(PCI_LEFT_ON, **NO_INITRD, bootargs=PCI_DMA_OFF,
                    pci_endpoint_commands="0x0006,0x0006")),
})

# Graphics. AAVMF32 drives a ramfb display as three modes, 640x480, 800x600
# (current) and 1024x768, all PixelBlueGreenRedReserved8BitPerColor; the
# output of virtio-gpu-pci (on the console's handle and on its own) offers
# 37 modes, every one PixelBltOnly. Without a display neither firmware has
# a graphics output. The kernel finds the record in runtime-services data,
# and paints the frame buffer it names; a screen dump then shows the paint
# where QEMU displays the frame buffer.
def screen(width, height):
    return dict(screen_info_table="yes", screen_info_readable="yes", screen_info_mem_type="6",
                screen_video_type="0x00000070", screen_width=str(width),
                screen_height=str(height), screen_depth="32", screen_line_bytes=str(4 * width),
                screen_fb_size=str(4 * width * height), screen_red="8@16", screen_green="8@8",
                screen_blue="8@0", screen_rsvd="8@24", screen_pages="1",
                screen_caps="0x00000001", screen_unnamed_zero="yes", screen_fb_in_ram="yes",
                screen_painted="yes")


RAMFB = ["-device", "ramfb"]
PAINT = (0x20, 0x80, 0xE0)  # the test kernel's SCREEN_PAINT_RGB
LIST_PROMPT = "Press any key to continue (or wait 10 seconds)"
RAMFB_LIST = ["Available graphics modes are 0-2", "  * = current mode", "  - = unusable mode",
              "Mode   0   : Resolution 640x480-bgr", "Mode   1 * : Resolution 800x600-bgr",
              "Mode   2   : Resolution 1024x768-bgr", LIST_PROMPT]


def ramfb_list():
    sc = uefi_boot(kernel="{image}", append="video=efifb:list", extra=RAMFB,
                   report=dict(screen(800, 600), bootargs="video=efifb:list"), **AAVMF)
    sc["console_expect"] = sc["console_expect"][:2] + RAMFB_LIST + sc["console_expect"][2:]
    # The key typed on the serial console ends the ten-second wait.
    sc["console"] = [(LIST_PROMPT, "\r")]
    sc["answered"] = (LIST_PROMPT, STUB_LINES[1], 8)
    return sc


UEFI_SCENARIOS.update({
    # No option: the firmware's mode is described.
    "aavmf-ramfb": uefi_boot(kernel="{image}", extra=RAMFB, report=screen(800, 600), **AAVMF),
    # A resolution: the mode is set, described, painted and dumped.
    "aavmf-ramfb-1024": uefi_boot(
        kernel="{image}", append="video=efifb:1024x768 omrek_tk.hold", extra=RAMFB,
        report=dict(screen(1024, 768), bootargs="video=efifb:1024x768\\x20omrek_tk.hold"),
        screendump=dict(width=1024, height=768, colour=PAINT), **AAVMF),
    "aavmf-ramfb-list": ramfb_list(),
    # Only Blt-only modes: no record, and the boot goes on without a word.
    "aavmf-virtio-gpu": uefi_boot(kernel="{image}", extra=["-device", "virtio-gpu-pci"],
                                  report=dict(screen_info_table="no"), **AAVMF),
})
for name in ("aavmf-kernel", "aavmf-esp", "uboot-bootefi"):
    UEFI_SCENARIOS[name]["expect"]["report"]["screen_info_table"] = "no"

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
