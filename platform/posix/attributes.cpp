// DOS attributes of a POSIX file. They are checked explicitly because the
// installer may run as root, for whom the kernel ignores permissions.
#include <sys/xattr.h>

#include "platform/posix/posix.h"

// Samba stores the hex text, a NUL and a binary record of some 64 bytes
// behind it; the whole value has to fit, or getxattr gives nothing at all.
static uint8_t ExtendedAttributeBits(const char* path) {
    char text[256];
    ssize_t length = getxattr(path, "user.DOSATTRIB", text, sizeof text);
    if (length < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return 0;
    unsigned value = 0;
    for (ssize_t i = 2; i < length; ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<uint8_t>(value & (kAttributeReadOnly | kAttributeHidden | kAttributeSystem));
}

uint8_t DosAttributes(const char* path, const struct stat& status) {
    uint8_t bits = ExtendedAttributeBits(path);
    if ((status.st_mode & S_IWUSR) == 0) bits |= kAttributeReadOnly;
    return bits;
}

bool IsOrdinaryFile(const char* path, const struct stat& status) {
    return S_ISREG(status.st_mode) &&
           (DosAttributes(path, status) & (kAttributeHidden | kAttributeSystem)) == 0;
}

bool IsWritableFile(const char* path, const struct stat& status) {
    return S_ISREG(status.st_mode) && (DosAttributes(path, status) & kAttributeReadOnly) == 0;
}
