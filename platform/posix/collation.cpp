// Document order as the desktop's file managers have it: the ICU collator
// of the user's locale, numbers by value, letter case aside.
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace doravel::platform {
namespace {

// The locale that orders text, as the environment names it ("de_DE.UTF-8"),
// in ICU's terms ("de_DE"); the root order for C and POSIX.
std::string collation_locale() {
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        std::string locale = value;
        locale = locale.substr(0, locale.find_first_of(".@"));
        return locale == "C" || locale == "POSIX" ? std::string() : locale;
    }
    return {};
}

UCollator* open_collator() {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(collation_locale().c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
    }
    if (collator == nullptr) return nullptr;
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setStrength(collator, UCOL_SECONDARY);  // accents count, letter case does not
    return collator;
}

// Made once; ICU's collators may be used from several threads for keys.
const UCollator* collator() {
    static UCollator* const made = open_collator();
    return made;
}

}  // namespace

void append_collation_key(std::string_view name, std::string& key) {
    // Bytes that are not UTF-8 stand as U+FFFD here; the bytes themselves
    // break the tie.
    thread_local std::vector<UChar> text;
    text.resize(name.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(text.data(), static_cast<int32_t>(text.size()), &length, name.data(),
                         static_cast<int32_t>(name.size()), 0xFFFD, nullptr, &status);
    const UCollator* c = collator();
    if (U_FAILURE(status) || c == nullptr) {
        key.append(name);
        return;
    }
    const std::size_t start = key.size();
    key.resize(start + 2 * static_cast<std::size_t>(length) + 32);
    for (;;) {
        const int32_t capacity = static_cast<int32_t>(key.size() - start);
        const int32_t needed =
            ucol_getSortKey(c, text.data(), length, reinterpret_cast<uint8_t*>(&key[start]), capacity);
        if (needed <= capacity) {
            key.resize(start + static_cast<std::size_t>(needed > 0 ? needed - 1 : 0));  // without its closing NUL
            return;
        }
        key.resize(start + static_cast<std::size_t>(needed));
    }
}

}  // namespace doravel::platform
