#include "Quote.h"

#include <clocale> // newlocale and uselocale, from POSIX, come with it
#include <cwchar>
#include <cwctype>

namespace {

// The C library's own UTF-8 locale, made once; null where it cannot be made.
locale_t utf8Locale()
{
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

// Makes `locale` the calling thread's own while it lives, leaving the program's untouched.
class LocaleScope {
public:
    explicit LocaleScope(locale_t locale) : previous(::uselocale(locale)) {}
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    LocaleScope(LocaleScope&&) = delete;
    LocaleScope& operator=(LocaleScope&&) = delete;
    ~LocaleScope() { ::uselocale(previous); }

private:
    locale_t previous;
};

// The length of the character that `text` starts with, and whether it is shown as it is; a
// byte that starts no valid character is a character of its own, not shown.
struct Character {
    std::size_t length = 1;
    bool shown = false;
};

Character firstCharacter(std::string_view text)
{
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, text.data(), text.size(), &state);
    if (length == 0) {
        return {}; // a NUL byte
    }
    // Invalid, cut short by the end of the text, or past U+10FFFF, the last code point of
    // Unicode, which the C library still decodes.
    if (length > text.size() || static_cast<unsigned long>(wide) > 0x10ffffUL) {
        return {};
    }
    return {length, std::iswprint(static_cast<std::wint_t>(wide)) != 0 && ::wcwidth(wide) >= 1};
}

// Without the UTF-8 locale, only printable ASCII is shown.
Character firstByte(std::string_view text)
{
    const auto byte = static_cast<unsigned char>(text[0]);
    return {1, byte >= 0x20 && byte < 0x7f};
}

// The quote, each character read by `first`.
template <typename Reader> std::string quoted(std::string_view text, Reader first)
{
    std::string shown = "'";
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++characters) {
        if (characters == quotedLength) {
            return shown + "...'";
        }
        const std::string_view rest = text.substr(at);
        const Character character = first(rest);
        shown += character.shown ? rest.substr(0, character.length) : std::string_view("?");
        at += character.length;
    }
    return shown + "'";
}

} // namespace

std::string quote(std::string_view text)
{
    const locale_t locale = utf8Locale();
    if (locale == nullptr) {
        return quoteAscii(text);
    }
    const LocaleScope scope(locale);
    return quoted(text, firstCharacter);
}

std::string quoteAscii(std::string_view text)
{
    return quoted(text, firstByte);
}
