#include "handheld_identity.h"

#include <algorithm>
#include <cstdio>

#include "config/registry_access.h"
#include "platform/device_root/device_root.h"
#include "platform/registry/registry.h"

namespace ktp::diag {
namespace {

std::u16string Wide(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

std::string Text(Registry& registry, const std::u16string& key, std::u16string_view value) {
    char text[kRegStringSize] = {};
    return ReadRegString(registry, key, value, text) == 0 ? std::string(text) : std::string();
}

}  // namespace

std::optional<HandheldIdentity> ReadHandheldIdentity(const std::filesystem::path& root,
                                                     const std::string& adapter,
                                                     std::string* error) {
    const std::unique_ptr<Registry> registry = OpenDeviceRegistry(root, RootUse::kRead, error);
    if (!registry) return std::nullopt;
    Registry::ReadScope scope(*registry);
    HandheldIdentity identity;
    identity.name = Text(*registry, u"Ident", u"Name");
    identity.description = Text(*registry, u"Ident", u"Desc");
    // An adapter's name is the driver's key under Comm: plain ASCII, as the record stores it.
    const bool plain = std::all_of(adapter.begin(), adapter.end(),
                                   [](char c) { return c > ' ' && c < 0x7F && c != '\\'; });
    if (!adapter.empty() && plain) {
        const std::u16string key = u"Comm\\" + Wide(adapter);
        identity.adapterDisplay = Text(*registry, key, u"DisplayName");
        uint32_t version = 0;
        if (ReadRegDword(*registry, key + u"\\Parms", u"DriverVersion", &version) == 0) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08X", version);
            identity.driverVersion = text;
        }
    }
    return identity;
}

}  // namespace ktp::diag
