/* Included ahead of every C and C++ file of the image flavour. Every
 * symbol, also one that is only declared here, counts as defined inside the
 * image, so position-independent code reaches it PC-relatively instead of
 * through a GOT slot holding a link-time address. */
#pragma GCC visibility push(hidden)
