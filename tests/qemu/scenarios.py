"""The QEMU scenarios: one dict per scenario, each one CTest test.

Keys of a scenario (all optional unless marked):
  needs      inputs that must have been built: "testkernel", "padded", "image"
  machine    (required) -M value;  cpu: -cpu value;  memory: -m value
  bios       firmware file for -bios
  kernel     file for -kernel;  dtb: -dtb;  initrd: -initrd;  append: -append
  drives     list of -drive values
  loader     list of (file, address) pairs, each given as
             -device loader,file=FILE,addr=ADDRESS,force-raw=on
  console    list of (wait_for, text): when the serial output shows wait_for,
             text is typed on the serial console (steps run in order)
  extra      further QEMU arguments
  timeout    seconds before the run counts as a silent halt (default 60)
  expect     what the test kernel must report, beyond its own checks:
               r1, r2, entry, image_size   exact values
               tree_valid                  True: r2 holds a valid tree; False: it does not
               mode                        "svc" or "hyp"
               irq_fiq_masked              True: both masked at entry
               dest_aligned                True: entered at a 2 MiB boundary + 0x8000
               report                      {key: text} for any other report line
             A key left out (or None) is not checked.

File values may use {testkernel}, {padded}, {image} and {build}; the
runner fills them in from its command line.
"""

VIRT_RAM = 0x40000000
# QEMU's own boot-loader road puts a raw -kernel file at RAM + 0x10000.
DIRECT_OFFSET = 0x10000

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
                    dest_aligned=True),
    ),
}
