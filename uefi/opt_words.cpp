// Argument splitting and list lookup over the command line.

#include "opt_words.h"

#include "ctype_table.h"
#include "omrek_string.h"

// skip_blanks and take_argument stay out of line: inlined at their callers
// they cost more bytes than the calls.
__attribute__((noinline)) char *skip_blanks(char *text)
{
	while (ct_is_space(static_cast<uint8_t>(*text)))
		text++;
	return text;
}

__attribute__((noinline)) char *take_argument(char *pos, char **param, char **value)
{
	const bool quoted = *pos == '"';
	char *start = pos + quoted;
	bool in_quotes = quoted;
	char *sep = nullptr;
	char *end = start;
	for (char c; (c = *end) != '\0'; end++) {
		if (c == '"')
			in_quotes = !in_quotes;
		else if (!in_quotes && ct_is_space(static_cast<uint8_t>(c)))
			break;
		else if (c == '=' && sep == nullptr && end != start)
			sep = end;
	}
	bool unquote = quoted;
	char *val = nullptr;
	if (sep != nullptr) {
		*sep = '\0';
		val = sep + 1;
		if (*val == '"') {
			val++;
			unquote = true;
		}
	}
	// unquote means a quote precedes end, so end[-1] stays inside the argument; a lone quote is
	// itself overwritten and leaves an empty parameter.
	if (unquote && end[-1] == '"')
		end[-1] = '\0';
	*param = start;
	*value = val;
	// At the terminating NUL end stays put, which stops scan_arguments.
	if (*end != '\0') {
		*end++ = '\0';
		end = skip_blanks(end);
	}
	return end;
}

bool list_has_word(const char *list, const char *word)
{
	const size_t n = LIB_NAME(strlen)(word);
	for (;;) {
		// strncmp alone would accept a prefix: "ab" matches the start of "abc", but list[2] is
		// 'c', so the item is passed over. list[n] is read only after n equal bytes, hence within
		// the string.
		if (LIB_NAME(strncmp)(list, word, n) == 0 && (list[n] == ',' || list[n] == '\0'))
			return true;
		for (; *list != ','; list++)
			if (*list == '\0')
				return false;
		list++;
	}
}

void scan_arguments(char *text, option_handler apply, void *ctx)
{
	char *pos = skip_blanks(text);
	while (*pos != '\0') {
		char *param;
		char *value;
		pos = take_argument(pos, &param, &value);
		// Quotes are already stripped, so a quoted "--" ends the scan too, while "--=x" has a
		// value and is handed on.
		if (value == nullptr && LIB_NAME(strcmp)(param, "--") == 0)
			return;
		apply(param, value, ctx);
	}
}
