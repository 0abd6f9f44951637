"""The QEMU scenarios: one dict per scenario, each one CTest test.

Keys of a scenario (all optional unless marked):
  needs      inputs that must have been built: "testkernel", "padded", "image",
             "bootrig" (the boot-loader road's rig inputs, see tests/boot),
             "seedapp" (the EFI program of tests/seedapp),
             "uefi" (the UEFI road is switched on, see CMakeLists.txt)
  machine    (required) -M value;  cpu: -cpu value;  memory: -m value
  bios       firmware file for -bios
  firmware   "aavmf": AAVMF32 in the two flash units (code read-only, a fresh
             copy of the variables per run)
  esp        {path: file}: a FAT drive on virtio holding each file at its path
             ("/"-separated, e.g. "EFI/BOOT/BOOTARM.EFI")
  kernel     file for -kernel;  dtb: -dtb;  initrd: -initrd;  append: -append
  drives     list of -drive values
  loader     list of (file, address) pairs, each given as
             -device loader,file=FILE,addr=ADDRESS,force-raw=on
  console    list of (wait_for, text): when the serial output shows wait_for,
             text is typed on the serial console (steps run in order)
             ({image_size} in text: the size of the {image} file, "0x%x")
  console_expect  texts the output must show, in this order
  console_absent  texts the output must not show
  answered   (prompt, then, seconds): once the output shows prompt, the text
             then must follow within the seconds (a wait that a typed key
             ended, not its own time limit)
  screendump dict(width=W, height=H, colour=(R, G, B) or None): when the test
             kernel reports "hold", the screen is saved through QEMU's
             monitor and QEMU is ended there; the dump must be W x H, and
             with a colour every pixel must have it
  extra      further QEMU arguments
  timeout    seconds before the run counts as a silent halt (default 60)
  differs    report keys whose values must change between two boots: the
             scenario is booted twice, and both boots must pass
  halt       dict(symbols=FILE, symbol=NAME, load=ADDRESS): the run must not
             report and must be stopped inside NAME (its address in the
             "name address size" FILE, plus ADDRESS) at the time limit
  damage     dict(image=FILE, symbols=FILE, mode=MODE): a copy of the boot
             image FILE damaged as tests/boot/corrupt_image.py's MODE says,
             written before the run; other entries name it {damaged} (and
             console steps its size {damaged_size})
  refused    a console text: the run passes when the payload never reports
             and the output shows console_expect and then this text (the
             loader back in control); QEMU is stopped there
  expect     what the test kernel must report, beyond its own checks:
               r1, r2, entry, image_size   exact values
               tree_valid                  True: r2 holds a valid tree; False: it does not
               mode                        "svc" or "hyp"
               irq_fiq_masked              True: both masked at entry
               dest_aligned                True: entered at a 2 MiB boundary + 0x8000
               report                      {key: text} for any other report line
               at                          dict(symbols=FILE, values={key: fn}): the
                                           report line key must read "0x%08x" of
                                           fn(symbols, report), symbols being
                                           {name: address} of the "name address
                                           size" FILE and report the kernel's lines
             A key left out (or None) is not checked.

File values may use {testkernel}, {padded}, {image}, {build}, {bootrig} and
{seedapp}; the runner fills them in from its command line.
"""

VIRT_RAM = 0x40000000
# QEMU's own boot-loader road puts a raw -kernel file at RAM + 0x10000.
DIRECT_OFFSET = 0x10000
# The boot image puts the kernel this far above the start of RAM.
DEST_OFFSET = 0x8000

SCENARIOS = {
    # QEMU's boot-loader road into the test kernel itself, no image involved.
    "direct-virt": dict(
        needs=["testkernel"],
        machine="virt", cpu="cortex-a15", memory="512",
        kernel="{testkernel}",
        expect=dict(r1=0xFFFFFFFF, tree_valid=True, mode="svc", irq_fiq_masked=True,
                    dest_aligned=False, entry=VIRT_RAM + DIRECT_OFFSET),
    ),
    # The same with virtualization extensions: QEMU enters in HYP mode.
    "direct-virt-hyp": dict(
        needs=["testkernel"],
        machine="virt,virtualization=on", cpu="cortex-a15", memory="512",
        kernel="{testkernel}",
        expect=dict(r1=0xFFFFFFFF, tree_valid=True, mode="hyp", dest_aligned=False,
                    entry=VIRT_RAM + DIRECT_OFFSET,
                    report=dict(hsctlr="0x00000000")),
    ),
    # ARMv5 (ARM926) with ATAGs instead of a tree: machine number 0x183 and
    # r2 at the tag list, which must not pass for a tree.
    "direct-versatilepb": dict(
        needs=["testkernel"],
        machine="versatilepb", cpu="arm926", memory="128",
        kernel="{testkernel}",
        expect=dict(r1=0x183, r2=0x100, tree_valid=False, mode="svc", irq_fiq_masked=True,
                    dest_aligned=False, entry=DIRECT_OFFSET),
    ),
    # The kernel padded to a realistic size: its checksum covers all of it.
    "direct-virt-padded": dict(
        needs=["padded"],
        machine="virt", cpu="cortex-a15", memory="512",
        kernel="{padded}",
        expect=dict(r1=0xFFFFFFFF, tree_valid=True, mode="svc", irq_fiq_masked=True,
                    dest_aligned=False, entry=VIRT_RAM + DIRECT_OFFSET,
                    image_size=21578380),
    ),
    # The boot image on QEMU's boot-loader road (what `make run` boots).
    "image-virt": dict(
        needs=["image"],
        machine="virt", cpu="cortex-a15", memory="512",
        kernel="{image}",
        expect=dict(r1=0xFFFFFFFF, tree_valid=True, mode="svc", irq_fiq_masked=True,
                    dest_aligned=True, entry=VIRT_RAM + DEST_OFFSET),
    ),
}

# The boot-loader road with the test rig's own inputs ({bootrig}): the boot
# image of the test kernel placed by -device loader, QEMU's virt tree at
# RIG_TREE, and a rig loader at RIG_BASE that sets r0-r2 and jumps.
RIG_TREE = 0x4E000000
RIG_BASE = 0x4F000000
RIG_IMAGE = "{bootrig}/omrek-test.img"


def rig_run(rig, image_at, image=RIG_IMAGE, rig_base=RIG_BASE, tree=("{bootrig}/virt.dtb", RIG_TREE),
            machine="virt", memory="512", **keys):
    return dict(
        needs=["bootrig"], machine=machine, cpu="cortex-a15", memory=memory,
        loader=[(image, image_at), tree],
        extra=["-device", "loader,file={bootrig}/rig-%s.bin,addr=0x%x,cpu-num=0,force-raw=on"
               % (rig, rig_base)],
        **keys)


ROAD = dict(r1=0xFFFFFFFF, r2=RIG_TREE, tree_valid=True, mode="svc", irq_fiq_masked=True,
            entry=VIRT_RAM + DEST_OFFSET)
# A damaged payload: the image stops in boot_halt and never starts the
# kernel. Loaded 32 MiB up, where it does not move, so boot_halt lies at a
# known address.
HALT_AT = VIRT_RAM + 0x2000000


def halt_run(image, symbols="{bootrig}/omrek-test.syms"):
    return rig_run("32m", HALT_AT, image=image, timeout=8,
                   halt=dict(symbols=symbols, symbol="boot_halt", load=HALT_AT))


SCENARIOS.update({
    # Loaded at the start of RAM: caches deferred, the image moves above
    # the kernel's room and decodes from the copy.
    # (QEMU keeps its own tree at the start of RAM, so the rig copies the
    # image there from 0x4C000000.)
    "boot-ramstart": rig_run("ramstart", 0x4C000000, expect=ROAD),
    # 1 MiB up: still in the way, moved with the caches on.
    "boot-1m": rig_run("1m", VIRT_RAM + 0x100000, expect=ROAD),
    # The realistic kernel size: 1 MiB up the image moves with caches on.
    "boot-1m-padded": dict(rig_run("1m", VIRT_RAM + 0x100000, image="{bootrig}/omrek-padded.img",
                                   expect=dict(ROAD, image_size=21578380), timeout=120),
                           needs=["bootrig", "padded"]),
    # 32 MiB up: clear of the kernel, decodes in place.
    "boot-32m": rig_run("32m", VIRT_RAM + 0x2000000, expect=ROAD),
    # RAM at 0 and the image at its link address: the load offset is 0. The
    # tree names RAM from 256 MiB, so the kernel goes to 0x10008000.
    "boot-link0": rig_run("none", 0, machine="none", tree=("{bootrig}/none.dtb", 0x0F000000),
                          rig_base=0x1F000000,
                          expect=dict(ROAD, r2=0x0F000000, entry=0x10008000)),
    # Entered in user mode: the rig's vectors serve the request to continue
    # in supervisor mode.
    "boot-user": rig_run("user", VIRT_RAM + 0x2000000, expect=ROAD),
    # The UEFI stub's hand-over (uefi_handoff with r0 = destination, r1 =
    # tree, r2 = its size), MMU off, no firmware involved.
    "boot-uefi-handoff": rig_run("uefi", 0x44000000,
                                 expect=dict(ROAD, entry=0x48008000)),
    # U-Boot's bootz, typed on its console; U-Boot checks the header words.
    "boot-uboot": dict(
        needs=["bootrig"], machine="virt", cpu="cortex-a15", memory="512",
        bios="/usr/lib/u-boot/qemu_arm/u-boot.bin",
        loader=[(RIG_IMAGE, VIRT_RAM + 0x1000000)],
        console=[("Hit any key to stop autoboot", "\n"),
                 ("=>", "bootz 0x%x - ${fdtcontroladdr}\n" % (VIRT_RAM + 0x1000000))],
        # U-Boot passes machine number 0 with its tree (memory at RAM start).
        expect=dict(r1=0, tree_valid=True, mode="svc", irq_fiq_masked=True,
                    entry=VIRT_RAM + DEST_OFFSET),
    ),
    "boot-bad-flip": halt_run("{bootrig}/bad-flip.img"),
    "boot-bad-magic": halt_run("{bootrig}/bad-magic.img"),
    "boot-bad-crc64": halt_run("{bootrig}/bad-crc64.img", "{bootrig}/bad-crc64.syms"),
    "boot-bad-oversize": halt_run("{bootrig}/bad-oversize.img"),
})


# The start of RAM from the boot loader's tree: the test kernel is entered
# 0x8000 above the RAM start that the memory nodes give.
def ram_tree(tree, image_at, entry, rig="128m"):
    return rig_run(rig, image_at, tree=("{bootrig}/ram-%s.dtb" % tree, RIG_TREE),
                   expect=dict(ROAD, entry=entry))


SCENARIOS.update({
    "ram-virt-128m": dict(SCENARIOS["image-virt"], needs=["bootrig"], memory="128",
                          kernel=RIG_IMAGE),
    "ram-virt-1g": dict(SCENARIOS["image-virt"], needs=["bootrig"], memory="1024",
                        kernel=RIG_IMAGE),
    "ram-virt-2g": dict(SCENARIOS["image-virt"], needs=["bootrig"], memory="2048",
                        kernel=RIG_IMAGE),
    # A second bank holds the image at 0x48000000: the candidate stands.
    "ram-bank-holds-image": ram_tree("bank-holds-image", 0x48000000, 0x48008000),
    # The lowest bank, at 0x40300000, rounds up to 2 MiB.
    "ram-unaligned-low-bank": ram_tree("unaligned-low-bank", 0x48000000, 0x40408000),
    # "omrek,usable-memory" moves the start of RAM to 0x41000000.
    "ram-usable-memory": ram_tree("usable-memory", VIRT_RAM + 0x100000, 0x41008000, rig="1m"),
    # RAM at 0x80000000, with a tree.
    "ram-vexpress-a15": dict(
        needs=["bootrig"], machine="vexpress-a15", cpu="cortex-a15", memory="256",
        kernel=RIG_IMAGE, dtb="{bootrig}/ram-vexpress.dtb",
        expect=dict(r1=0x8E0, tree_valid=True, mode="svc", irq_fiq_masked=True,
                    entry=0x80008000)),
    # RAM at 0x60000000, with a tree.
    "ram-vexpress-a9": dict(
        needs=["bootrig"], machine="vexpress-a9", cpu="cortex-a9", memory="256",
        kernel=RIG_IMAGE, dtb="{bootrig}/ram-vexpress.dtb",
        expect=dict(r1=0x8E0, tree_valid=True, mode="svc", irq_fiq_masked=True,
                    entry=0x60008000)),
    # No tree: r2 points at a tag list and the candidate (0) stands.
    "ram-versatilepb-atags": dict(
        needs=["bootrig"], machine="versatilepb", cpu="arm926", memory="128",
        kernel=RIG_IMAGE,
        expect=dict(r1=0x183, r2=0x100, tree_valid=False, mode="svc", irq_fiq_masked=True,
                    entry=DEST_OFFSET)),
})


# Full boots on the processors of the cache-operation table. The image is
# entered by QEMU at RAM + 0x10000; the test kernel reports the translation
# registers and page-directory entries the enable routine left, which show
# which routine ran: the ARMv7 one (domain 0 client, entries 0xC0E inside
# the cached window) or the older one (manager domains, entries 0xC1E).
V7 = dict(dacr=0xFFFFFFFD, inside=0xC0E)
V4 = dict(dacr=0xFFFFFFFF, inside=0xC1E)


def board(machine, cpu, memory, ram, kind):
    dest = ram + DEST_OFFSET
    mib = ram >> 20
    report = dict(ttbr0="0x%08x" % (dest - 0x4000), dacr="0x%08x" % kind["dacr"],
                  pgd_self="0x%08x" % (ram | kind["inside"]),
                  pgd_self_ff="0x%08x" % (((mib + 0xFF) << 20) | kind["inside"]),
                  pgd_self_100="0x%08x" % ((((mib + 0x100) % 4096) << 20) | 0xC12))
    if mib > 0:
        report["pgd_below"] = "0x%08x" % (((mib - 1) << 20) | 0xC12)
    return dict(needs=["bootrig"], machine=machine, cpu=cpu, memory=memory,
                kernel=RIG_IMAGE,
                expect=dict(mode="svc", irq_fiq_masked=True, entry=dest, report=report))


SCENARIOS.update({
    "cache-virt-a15": board("virt", "cortex-a15", "512", VIRT_RAM, V7),
    "cache-virt-a7": board("virt", "cortex-a7", "512", VIRT_RAM, V7),
    "cache-virt-max": board("virt", "max", "512", VIRT_RAM, V7),
    "cache-vexpress-a9": board("vexpress-a9", "cortex-a9", "256", 0x60000000, V7),
    "cache-realview-pb-a8": board("realview-pb-a8", "cortex-a8", "256", 0x70000000, V7),
    "cache-realview-eb-mpcore": board("realview-eb-mpcore", "arm11mpcore", "256", 0, V7),
    "cache-versatilepb-arm926": board("versatilepb", "arm926", "128", 0, V4),
    "cache-versatilepb-arm1136": board("versatilepb", "arm1136", "128", 0, V4),
    "cache-versatilepb-arm1176": board("versatilepb", "arm1176", "128", 0, V7),
    "cache-mainstone-pxa270": board("mainstone", "pxa270", "64", 0xA0000000, V4),
})


# HYP mode on the boot-loader road: QEMU starts the rig in HYP mode with
# virtualization=on, and the rig spoils the HYP controls first. The kernel
# must start in HYP mode with the controls neutral and HVBAR at the running
# image's hyp_kernel_vectors. The decoding ran in SVC mode: the final
# hypervisor call that entered the kernel came from SVC (SPSR_hyp), whose
# SPSR still holds the record of the HYP entry.
RIG_SYMS = "{bootrig}/omrek-test.syms"
HYP_NEUTRAL = dict(hsctlr="0x00000000", hcr="0x00000000", hstr="0x00000000",
                   hcptr="0x00000000", hdcr_traps="0x00000000", sctlr_hyp_bits="0x00000020",
                   vpidr_is_midr="yes", vmpidr_is_mpidr="yes")
HYP_FROM_SVC = dict(spsr_hyp_mode="svc", spsr_svc_mode="hyp")
GICV3_ON = dict(icc_hsre="0x0000000f", ich_hcr="0x00000000")


def hyp_vectors_at(load):
    return dict(symbols=RIG_SYMS, values=dict(hvbar=lambda s, v: load + s["hyp_kernel_vectors"]))


def hyp_road(rig, image_at, gic, cpu="cortex-a15", report=(), at=None, image=RIG_IMAGE,
             **expect):
    sc = rig_run(rig, image_at, image=image,
                 machine="virt,virtualization=on,gic-version=%d" % gic,
                 expect=dict(ROAD, mode="hyp", irq_fiq_masked=None,
                             report=dict(HYP_NEUTRAL, **dict(report)),
                             at=at or hyp_vectors_at(image_at), **expect))
    sc["cpu"] = cpu
    return sc


# Loaded at the start of RAM the image moves: HVBAR follows the copy, whose
# base lies above the decoded kernel (destination with its deferred bit +
# unpacked size + 0x900, down to 256 bytes) and starts at clearance_check
# rounded down to 32.
def copy_vectors(s, v):
    new_base = ((VIRT_RAM + DEST_OFFSET + 1) + int(v["image_size"]) + 0x900) & ~0xFF
    return new_base + s["hyp_kernel_vectors"] - (s["clearance_check"] & ~31)


SCENARIOS.update({
    "boot-hyp-gicv2": hyp_road("hyp-32m", VIRT_RAM + 0x2000000, 2, report=HYP_FROM_SVC),
    "boot-hyp-gicv3": hyp_road("hyp-32m-gicv3", VIRT_RAM + 0x2000000, 3, report=dict(HYP_FROM_SVC, **GICV3_ON)),
    "boot-hyp-cortex-a7": hyp_road("hyp-32m", VIRT_RAM + 0x2000000, 2, cpu="cortex-a7", report=HYP_FROM_SVC),
    "boot-hyp-cortex-a7-gicv3": hyp_road("hyp-32m-gicv3", VIRT_RAM + 0x2000000, 3, cpu="cortex-a7",
                                         report=dict(HYP_FROM_SVC, **GICV3_ON)),
    "boot-hyp-ramstart": hyp_road("hyp-ramstart", 0x4C000000, 2, report=HYP_FROM_SVC,
                                  at=dict(symbols=RIG_SYMS, values=dict(hvbar=copy_vectors))),
    # The realistic kernel size, 1 MiB up: the decoded kernel overwrites the
    # old image's stub vectors, so the final calls work only if HVBAR was
    # moved to the copy's before the copy was made.
    "boot-hyp-1m-padded": dict(
        hyp_road("hyp-1m", VIRT_RAM + 0x100000, 2, report=HYP_FROM_SVC,
                 image="{bootrig}/omrek-padded.img", image_size=21578380,
                 at=dict(symbols="{bootrig}/omrek-padded.syms",
                         values=dict(hvbar=copy_vectors))),
        needs=["bootrig", "padded"], timeout=120),
    # uefi_handoff in HYP mode with HYP mode's MMU on: it stays in HYP mode on
    # that translation, and the final hypervisor call, issued in HYP mode,
    # turns the MMU and data cache off (HSCTLR keeps the rig's I bit; the
    # rig's TE bit must be gone, or that call would run the vectors in
    # Thumb state).
    "boot-uefi-handoff-hyp-mmu": dict(
        rig_run("uefi-hyp-mmu", 0x44000000, machine="virt,virtualization=on",
                expect=dict(ROAD, entry=0x48008000, mode="hyp", irq_fiq_masked=None,
                            report=dict(hsctlr="0x00001000", spsr_hyp_mode="hyp"),
                            at=hyp_vectors_at(0x44000000)))),
    # With HYP mode's MMU off it sets the controls neutral, decodes in SVC
    # mode (its record of the entry mode is 0x1A alone) and re-enters HYP.
    "boot-uefi-handoff-hyp": dict(
        rig_run("uefi-hyp", 0x44000000, machine="virt,virtualization=on",
                expect=dict(ROAD, entry=0x48008000, mode="hyp", irq_fiq_masked=None,
                            report=dict(HYP_NEUTRAL, spsr_hyp_mode="svc",
                                        spsr_svc="0x0000001a"),
                            at=hyp_vectors_at(0x44000000)))),
    # U-Boot started in HYP mode keeps it and enters the image in HYP mode.
    "boot-uboot-hyp": dict(
        SCENARIOS["boot-uboot"], machine="virt,virtualization=on",
        expect=dict(SCENARIOS["boot-uboot"]["expect"], mode="hyp", irq_fiq_masked=None,
                    report=dict(HYP_NEUTRAL, **HYP_FROM_SVC),
                    at=hyp_vectors_at(VIRT_RAM + 0x1000000))),
})


# The UEFI road (uefi_scenarios.py).
from uefi_scenarios import UEFI_SCENARIOS  # noqa: E402

SCENARIOS.update(UEFI_SCENARIOS)

# Damaged images on both roads (damaged_scenarios.py).
from damaged_scenarios import DAMAGED_SCENARIOS  # noqa: E402

SCENARIOS.update(DAMAGED_SCENARIOS)


SCENARIOS.update({
    # 32 MiB up (load offset 0x42000000), libfdt's stack-guard slot holds
    # the guard's run-time address: the RAM-start search ran libfdt with
    # the guard read where it lies, not at its link-time address.
    "boot-guard-slot": rig_run("32m", VIRT_RAM + 0x2000000,
                               tree=("{bootrig}/guard-32m.dtb", RIG_TREE),
                               expect=dict(ROAD, report=dict(check_words="ok"))),
})
