"""Minimal reader of 32-bit little-endian ARM ELF files: section headers,
symbols and REL relocations."""

import struct

SHT_SYMTAB = 2
SHT_REL = 9
SHT_NOBITS = 8
SHF_ALLOC = 0x2
SHF_EXECINSTR = 0x4


class Section:
    def __init__(self, index, name, sh):
        self.index = index
        self.name = name
        (self.name_off, self.type, self.flags, self.addr, self.offset,
         self.size, self.link, self.info, self.addralign, self.entsize) = sh


class Symbol:
    def __init__(self, name, value, size, info, shndx):
        self.name = name
        self.value = value
        self.size = size
        self.bind = info >> 4
        self.type = info & 0xF
        self.shndx = shndx


class Reloc:
    def __init__(self, offset, rtype, sym):
        self.offset = offset
        self.type = rtype
        self.sym = sym


class Elf32:
    def __init__(self, data):
        self.data = bytes(data)
        if self.data[:4] != b"\x7fELF" or self.data[4] != 1 or self.data[5] != 1:
            raise ValueError("not a 32-bit little-endian ELF file")
        (self.e_type, _machine, _version, self.entry, _phoff, shoff, _flags,
         _ehsize, _phentsize, _phnum, shentsize, shnum, shstrndx) = struct.unpack_from(
             "<HHIIIIIHHHHHH", self.data, 16)
        raw = [struct.unpack_from("<10I", self.data, shoff + i * shentsize)
               for i in range(shnum)]
        names = raw[shstrndx]
        self.sections = [Section(i, self._str(names[4], sh[0]), sh) for i, sh in enumerate(raw)]
        self.symbols = []
        for s in self.sections:
            if s.type == SHT_SYMTAB:
                strtab = self.sections[s.link].offset
                for off in range(s.offset, s.offset + s.size, 16):
                    name, value, size, info, _other, shndx = struct.unpack_from(
                        "<IIIBBH", self.data, off)
                    self.symbols.append(Symbol(self._str(strtab, name), value, size, info, shndx))

    def _str(self, base, off):
        end = self.data.index(b"\0", base + off)
        return self.data[base + off:end].decode()

    def section(self, name):
        for s in self.sections:
            if s.name == name:
                return s
        return None

    def has_symbol(self, name):
        return any(s.name == name for s in self.symbols)

    def symbol(self, name):
        for s in self.symbols:
            if s.name == name:
                return s
        raise KeyError(name)

    def relocations(self):
        """(target section, [Reloc]) for every REL section."""
        out = []
        for s in self.sections:
            if s.type != SHT_REL:
                continue
            relocs = []
            for off in range(s.offset, s.offset + s.size, 8):
                r_offset, r_info = struct.unpack_from("<II", self.data, off)
                relocs.append(Reloc(r_offset, r_info & 0xFF,
                                    self.symbols[r_info >> 8] if self.symbols else None))
            out.append((self.sections[s.info], relocs))
        return out

    def word(self, section, offset):
        return struct.unpack_from("<I", self.data, section.offset + offset)[0]
