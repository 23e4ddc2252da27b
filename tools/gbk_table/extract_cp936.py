#!/usr/bin/env python3
"""Writes cp936.bin, the table of Windows code page 936, from Wine's c_936.nls.

Wine's code page files are compiled from the mappings that Microsoft publishes
for its code pages (bestfit936.txt), and Wine's MultiByteToWideChar reads them,
so the table is the one Windows converts with. Only the codes that Windows
accepts as valid are kept (MultiByteToWideChar with MB_ERR_INVALID_CHARS):
never the "best fit" guesses that WideCharToMultiByte makes for characters
that code page 936 does not have, nor the single byte 0xFF, which Windows reads
as the placeholder U+F8F5 of the Private Use Area only when it is not asked to
check and refuses as invalid when it is.

Run it where Debian's libwine is installed, then commit cp936.bin:
    tools/gbk_table/extract_cp936.py /usr/share/wine/nls/c_936.nls tools/gbk_table/cp936.bin

cp936.bin is a sequence of big-endian 16-bit UTF-16 code units, 0 where the
code has no character: first the single bytes 0x80 to 0xFF, then for each lead
byte 0x81 to 0xFE the trail bytes 0x40 to 0x7E and 0x80 to 0xFE.
"""
import struct
import sys

LEADS = range(0x81, 0xFF)
TRAILS = [t for t in range(0x40, 0xFF) if t != 0x7F]


def read_nls(path):
    """The code page's MultiByteToWideChar table: single bytes, and DBCS pages by lead byte."""
    with open(path, "rb") as file:
        data = file.read()
    words = struct.unpack("<%dH" % (len(data) // 2), data)
    # The header: its size in words, the code page, the longest code in
    # bytes, the default byte, then the default character that a code without
    # one reads as.
    header_size, code_page, max_char_size, default_char = words[0], words[1], words[2], words[4]
    if code_page != 936 or max_char_size != 2:
        sys.exit(f"{path}: not code page 936 (code page {code_page})")
    position = header_size + 1  # the offset of the WideCharToMultiByte table comes first
    single = words[position:position + 256]
    position += 256
    has_glyphs = words[position]
    position += 1
    if has_glyphs:
        position += 256
    position += 1  # the count of DBCS ranges
    offsets_at = position
    offsets = words[offsets_at:offsets_at + 256]

    def character(code):
        if code < 0x100:
            return single[code]
        lead, trail = code >> 8, code & 0xFF
        if not offsets[lead]:
            return None
        return words[offsets_at + offsets[lead] + trail]

    return character, default_char, offsets


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: extract_cp936.py c_936.nls cp936.bin")
    character, default_char, offsets = read_nls(sys.argv[1])
    if [lead for lead in range(0x100) if offsets[lead]] != list(LEADS):
        sys.exit("the lead bytes are not 0x81 to 0xFE")

    def exact(code):
        # A code the page has no character for reads as the default character;
        # a single byte that reads as a private-use character is a placeholder.
        value = character(code)
        if value is None or value == default_char:
            return 0
        if code < 0x100 and 0xE000 <= value <= 0xF8FF:
            return 0
        return value

    codes = list(range(0x80, 0x100)) + [(lead << 8) | trail for lead in LEADS for trail in TRAILS]
    table = [0 if 0x81 <= code <= 0xFE else exact(code) for code in codes]
    with open(sys.argv[2], "wb") as out:
        out.write(struct.pack(">%dH" % len(table), *table))
    print(f"{sys.argv[2]}: {sum(1 for value in table if value)} characters")


if __name__ == "__main__":
    main()
