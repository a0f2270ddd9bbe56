#pragma once
// Code page 437, the PC's character set, against Unicode and plain ASCII.

// The glyph the PC shows for a byte: the control bytes as their pictures
// (smileys, card suits, arrows), 0x7F as a house, 0x00 as a space.
wchar_t cp437_to_unicode(unsigned char byte);
// The byte that shows a character, or -1 when the PC has no such glyph.
int cp437_from_unicode(wchar_t ch);
// For a terminal that cannot show the glyph: the letter of the VT100
// alternate character set that draws it (lines, corners, blocks, arrows;
// double lines become single ones), or 0 when there is none.
char cp437_line_char(unsigned char byte);
// The nearest plain ASCII character, '?' when nothing is near.
char cp437_ascii(unsigned char byte);
