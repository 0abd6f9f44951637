// Splitting the command line into arguments and looking words up in
// comma-separated lists. The text is split in place, so callers hand in a
// writable copy.
#pragma once

// The first position at or after text whose byte is not white space (the
// NUL is not).
char *skip_blanks(char *text);

// Splits the argument at pos, which is neither NUL nor white space, into a
// parameter and a value, both NUL-terminated inside the text:
// - a double quote at pos opens a quoted argument, and white space inside
//   quotes does not end the argument;
// - the first "=" after the argument's first byte separates parameter and
//   value; *value is NULL when there is none;
// - a value opening with a double quote loses it, and then also a double
//   quote as the argument's last byte; so does a quoted argument.
// Returns the next argument's position, past the white space that follows.
char *take_argument(char *pos, char **param, char **value);

// True when some item of the comma-separated list equals word; items are
// neither trimmed nor case-folded.
bool list_has_word(const char *list, const char *word);

// Called with every argument of a scan and the scan's context; value is
// NULL without "=".
using option_handler = void (*)(const char *param, const char *value, void *ctx);

// Splits text argument by argument and hands each one to apply; a bare
// "--" ends the scan.
void scan_arguments(char *text, option_handler apply, void *ctx);
