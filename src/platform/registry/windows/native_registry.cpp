/*
 * Wraps the real registry calls that the journal and the registry share. Names go from char16_t to
 * wchar_t unit by unit, and enumeration fills the caller's buffers, growing the data buffer until
 * the value fits. Text values are set from a guarded copy, and key paths are rebuilt so that their
 * components are joined by single backslashes.
 */
#include "platform/registry/windows/native_registry.h"

namespace ktp::native {

namespace {

// Key names are at most 255 code units, value names 16383.
constexpr ::DWORD kMaxKeyName = 256;
constexpr ::DWORD kMaxValueName = 16384;

}  // namespace

std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

std::u16string Narrow16(const wchar_t* text, size_t length) {
    return std::u16string(text, text + length);
}

::LONG EnumKey(::HKEY key, ::DWORD index, std::u16string* name) {
    wchar_t buffer[kMaxKeyName];
    ::DWORD length = kMaxKeyName;
    const ::LONG rc =
        ::RegEnumKeyExW(key, index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS) *name = Narrow16(buffer, length);
    return rc;
}

::LONG EnumValue(::HKEY key, ::DWORD index, std::u16string* name, uint32_t* type,
                 std::vector<uint8_t>* data) {
    std::vector<wchar_t> nameBuffer(kMaxValueName);
    // The first try offers at least 64 bytes, so short values are read in one call; a buffer that
    // is already larger keeps its size.
    if (data != nullptr && data->capacity() < 64) data->reserve(64);
    for (;;) {
        ::DWORD nameLength = kMaxValueName;
        ::DWORD nativeType = 0;
        ::DWORD size = 0;
        if (data != nullptr) {
            // The whole capacity is offered on each try. size then comes back as the bytes
            // written, or, on ERROR_MORE_DATA, as the bytes needed, which sizes the next try.
            data->resize(data->capacity());
            size = static_cast<::DWORD>(data->size());
        }
        const ::LONG rc = ::RegEnumValueW(key, index, nameBuffer.data(), &nameLength, nullptr,
                                          type != nullptr ? &nativeType : nullptr,
                                          data != nullptr ? data->data() : nullptr,
                                          data != nullptr ? &size : nullptr);
        if (rc == ERROR_MORE_DATA && data != nullptr && size > data->size()) {
            data->resize(size);  // the value's size: the next try has room for it
            continue;
        }
        if (rc != ERROR_SUCCESS) {
            if (data != nullptr) data->clear();
            return rc;
        }
        *name = Narrow16(nameBuffer.data(), nameLength);
        if (type != nullptr) *type = nativeType;
        if (data != nullptr) data->resize(size);
        return ERROR_SUCCESS;
    }
}

::LONG SetValue(::HKEY key, std::u16string_view name, ::DWORD type, const uint8_t* data,
                ::DWORD size) {
    const bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    if (data != nullptr && size > 0 && text) {
        // For example, 6 bytes of text become an 8-byte copy whose last two bytes are 0xFF, and
        // the call is still told 6, so only the counted bytes are stored.
        std::vector<uint8_t> guarded(data, data + size);
        guarded.insert(guarded.end(), {0xFF, 0xFF});
        return ::RegSetValueExW(key, Wide(name).c_str(), 0, type, guarded.data(), size);
    }
    return ::RegSetValueExW(key, Wide(name).c_str(), 0, type, data, size);
}

std::u16string JoinPath(std::u16string_view parent, std::u16string_view subKey) {
    std::u16string path(parent);
    size_t pos = 0;
    // Empty components are skipped, and '<=' lets the part after the final '\' be taken. Parent
    // "A" with subKey "\B\\C\" gives "A\B\C"; an empty subKey returns parent unchanged.
    while (pos <= subKey.size()) {
        size_t end = subKey.find(u'\\', pos);
        if (end == std::u16string_view::npos) end = subKey.size();
        if (end > pos) {
            if (!path.empty()) path += u'\\';
            path += subKey.substr(pos, end - pos);
        }
        pos = end + 1;
    }
    return path;
}

std::u16string ParentPath(std::u16string_view path) {
    const size_t slash = path.rfind(u'\\');
    // "A\B\C" gives "A\B"; a path with no '\' gives an empty path.
    return std::u16string(slash == path.npos ? std::u16string_view() : path.substr(0, slash));
}

std::u16string LastComponent(std::u16string_view path) {
    const size_t slash = path.rfind(u'\\');
    return std::u16string(slash == path.npos ? path : path.substr(slash + 1));
}

}  // namespace ktp::native
