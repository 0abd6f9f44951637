// packed_payload: the kernel as one XZ stream followed by unpacked_size,
// placed by the link right behind the read-only data, not aligned.
	.section .payload, "a", %progbits
	.balign 1
	.global packed_payload, packed_payload_end, unpacked_size
	.hidden packed_payload, packed_payload_end, unpacked_size
packed_payload:
	.incbin "payload.xz"
packed_payload_end:
	.set unpacked_size, packed_payload_end - 4
