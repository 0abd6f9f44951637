"""Damaged boot images: each scenario damages a copy of the test kernel's
boot image while it runs (tests/boot/corrupt_image.py names the damages)
and boots it. On the boot-loader road every damaged image must stop in
boot_halt and never start the kernel; under UEFI firmware an image whose
size word does not fit the kernel's room is refused before the firmware is
left, and the firmware gets control back. Merged into SCENARIOS by
scenarios.py; keys as there.
"""

VIRT_RAM = 0x40000000
DEST_OFFSET = 0x8000
RIG_TREE = 0x4E000000
RIG_BASE = 0x4F000000
TEST_IMAGE = "{bootrig}/omrek-test.img"
TEST_SYMS = "{bootrig}/omrek-test.syms"
# The test kernel padded to 1.25 MiB: decoded 0x8000 above the start of
# RAM it reaches past an image loaded 1 MiB up.
MID_IMAGE = "{bootrig}/omrek-mid.img"
MID_SYMS = "{bootrig}/omrek-mid.syms"
# Room the UEFI placement keeps behind the destination (32 MiB - 20 KiB).
KERNEL_ROOM = 0x1FFB000


def rig_halt(mode, rig="32m", at=VIRT_RAM + 0x2000000, image=TEST_IMAGE, syms=TEST_SYMS,
             memory="512", tree="{bootrig}/virt.dtb"):
    """The rig enters a damaged copy loaded at `at`; it must stop in the
    copy's boot_halt (at `at`: none of these moves itself first)."""
    return dict(
        needs=["bootrig"], machine="virt", cpu="cortex-a15", memory=memory,
        damage=dict(image=image, symbols=syms, mode=mode),
        loader=[("{damaged}", at), (tree, RIG_TREE)],
        extra=["-device", "loader,file={bootrig}/rig-%s.bin,addr=0x%x,cpu-num=0,force-raw=on"
               % (rig, RIG_BASE)],
        timeout=8, halt=dict(symbols=syms, symbol="boot_halt", load=at))


DAMAGED_SCENARIOS = {
    "damaged-size-plus1": rig_halt("size+1"),
    "damaged-size-plus4096": rig_halt("size+4096"),
    "damaged-size-minus1": rig_halt("size-1"),
    "damaged-size-0": rig_halt("size=0"),
    "damaged-size-c0000000": rig_halt("size=0xC0000000"),
    "damaged-size-f0000000": rig_halt("size=0xF0000000"),
    "damaged-size-ffffffff": rig_halt("size=0xFFFFFFFF"),
    "damaged-size-7fffffff": rig_halt("size=0x7FFFFFFF"),
    # One byte more than the UEFI road's room: no payload may be that large.
    "damaged-size-room-plus1": rig_halt("size=0x%x" % (KERNEL_ROOM + 1)),
    # 1 MiB up, the image lies in the way of a 1.25 MiB kernel; with a size
    # word that makes destination + size wrap the overlap test would pass
    # and the decoder would overwrite the running image.
    "damaged-mid-size-wrap-1m": rig_halt("size=0xFFFFFFFF", rig="1m", at=VIRT_RAM + 0x100000,
                                         image=MID_IMAGE, syms=MID_SYMS),
    "damaged-cut-half": rig_halt("cut-half"),
    "damaged-cut-size": rig_halt("cut-size"),
    "damaged-cut-512": rig_halt("cut-512"),
}

DAMAGED_SCENARIOS.update({
    # The intact 1.25 MiB kernel from 1 MiB up: the image moves above it.
    "boot-1m-mid": dict(
        needs=["bootrig"], machine="virt", cpu="cortex-a15", memory="512",
        loader=[(MID_IMAGE, VIRT_RAM + 0x100000), ("{bootrig}/virt.dtb", RIG_TREE)],
        extra=["-device", "loader,file={bootrig}/rig-1m.bin,addr=0x%x,cpu-num=0,force-raw=on"
               % RIG_BASE],
        expect=dict(r1=0xFFFFFFFF, r2=RIG_TREE, tree_valid=True, mode="svc",
                    irq_fiq_masked=True, entry=VIRT_RAM + DEST_OFFSET, image_size=0x140000)),
})

# The sums of an address and the size word near 4 GiB: the rig enters the
# image at 0xFFE10000 with a tree whose only memory bank is [0xFFE00000,
# 4 GiB), so the destination is 0xFFE08000 and the image lies in the
# kernel's way. Each size word fits the room, yet a sum passes 4 GiB: the
# kernel's end, the relocated copy's new base, the copy's end (its heap).
TOP_LOAD = 0xFFE10000
TOP_DEST = 0xFFE00000 + DEST_OFFSET


def top_halt(mode, image=TEST_IMAGE, syms=TEST_SYMS):
    return rig_halt(mode, rig="top", at=TOP_LOAD, image=image, syms=syms, memory="3072",
                    tree="{bootrig}/ram-top.dtb")


DAMAGED_SCENARIOS.update({
    "damaged-top-kernel-end": top_halt("size=0x%x" % KERNEL_ROOM, MID_IMAGE, MID_SYMS),
    "damaged-top-copy-base": top_halt("size=0x%x" % (0xFFFFFF00 - TOP_DEST)),
    "damaged-top-copy-end": top_halt("size=0x1F0000"),
})

# Under UEFI firmware a size word beyond the room is refused before the
# firmware is left: the stub's two error lines, the firmware's own note of
# the failed start, and the firmware back in control (AAVMF32's shell, or
# U-Boot's prompt), the kernel never started.
OVERSIZED = "size=0x%x" % (KERNEL_ROOM + 1)
REFUSED_LINES = ["EFI stub: Booting Omrek Kernel...",
                 "EFI stub: ERROR: Kernel too large: 0x%x bytes" % (KERNEL_ROOM + 1),
                 "EFI stub: ERROR: Failed to relocate kernel"]
UBOOT_IMAGE_AT = VIRT_RAM + 0x1000000

DAMAGED_SCENARIOS.update({
    "damaged-aavmf-oversized": dict(
        needs=["bootrig", "uefi"], machine="virt", cpu="cortex-a15", memory="512",
        firmware="aavmf", damage=dict(image=TEST_IMAGE, symbols=TEST_SYMS, mode=OVERSIZED),
        esp={"EFI/BOOT/BOOTARM.EFI": "{damaged}"},
        # the shell's wait for startup.nsh, cut short
        console=[("any other key to continue", "\n")],
        console_expect=REFUSED_LINES + ["Load Error"], refused="Shell>", timeout=90),
    "damaged-uboot-oversized": dict(
        needs=["bootrig", "uefi"], machine="virt", cpu="cortex-a15", memory="512",
        bios="/usr/lib/u-boot/qemu_arm/u-boot.bin",
        damage=dict(image=TEST_IMAGE, symbols=TEST_SYMS, mode=OVERSIZED),
        loader=[("{damaged}", UBOOT_IMAGE_AT)],
        console=[("Hit any key to stop autoboot", "\n"),
                 ("=>", "bootefi 0x%x:{damaged_size} ${fdtcontroladdr}\n" % UBOOT_IMAGE_AT)],
        console_expect=REFUSED_LINES + ["## Application failed, r = 1"], refused="=>",
        timeout=90),
})
